// The cells of mapped columns: a cell that is not read whole ends the run,
// naming the file, the line, the column, the cell and the character where
// its reading stops; a cell read whole whose value is not quite what it
// writes (an exponent without digits, a number beyond the range of a
// double, an empty time or date, a clock time out of range, a day its month
// does not have) is warned once per column and kind, and read as the
// warning says.
#include "tests/encode/InProcessRun.h"

using namespace encodetest;

namespace {


const char kCols[] =
    "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\n"
    "covr(SEX = SEX(\"male\" = 0, \"female\" = 1))\nobs(CObs = DV)\n";
const char kNames[] = "## ID, TIME, AMT, WT, SEX, DV, NOTE\n";

// Each cell that is not read whole is refused with the first such cell of
// the file, its line and column, and why; the cells of an unmapped column
// are not read at all.
TEST(CellsNotReadWhole, AreRefusedNamingTheCell) {
  const struct {
    const char* row;    // line 3, after a row read whole
    const char* error;  // the message after "Error: Data file '<file>', line 3, column "
  } cases[] = {
      {"1, 1, 4O00, 70, male, ., x",
       "AMT: the cell '4O00' is not read whole: its number, '4', ends before 'O', and the "
       "rest, 'O00', would be lost; a cell of the column holds one number, a missing value "
       "(. or NA) or nothing; a unit belongs on the units line."},
      {"1, 1, ., 70kg, male, ., x",
       "WT: the cell '70kg' is not read whole: its number, '70', ends before 'k', and the "
       "rest, 'kg', would be lost"},
      {"1, 1, ., \xC2\xA0" "70, male, ., x",
       "WT: the cell '\\u00A070' is not read whole: it begins with a no-break space (U+00A0), "
       "so it is no number"},
      {"1, 1, ., +40, male, ., x", "WT: the cell '+40' is not read whole: it begins with '+'"},
      {"1, 1, ., 70, male, abc, x", "DV: the cell 'abc' is not read whole: it is a word, so "
                                    "it is no number"},
      {"1, 1, ., 70, other, 5, x",
       "SEX: the cell 'other' is not read whole: it is a word, so it is no number, nor one of "
       "the column's category names; a cell of the column holds one number, a missing value "
       "(. or NA) or nothing, or one of its category names 'male' and 'female'."},
      {"1, 1, ., 70, male, .70.5, x",
       "DV: the cell '.70.5' is not read whole: its number, '.70', ends before '.'"},
      {"1, O.5, ., 70, male, 5, x",
       "TIME: the cell 'O.5' is not read whole: it begins with 'O', so it is no time; a time "
       "cell holds hours (0.25) or a clock time (8:30, 8:30 pm)."},
      {"1, 2h, ., 70, male, 5, x",
       "TIME: the cell '2h' is not read whole: its time, '2', ends before 'h', and the rest, "
       "'h', would be lost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const Outcome o = ReadInProcess(
        Main(kCols, std::string(kNames) + "1, 0, 100, 70, male, ., x\n" + c.row + "\n"));
    EXPECT_TRUE(o.refused);
    EXPECT_EQ(Count(o.errors, "data1.txt', line 3, column " + std::string(c.error)), 1u)
        << o.errors;
    EXPECT_EQ(Count(o.errors, "Error: Data file '"), 1u) << o.errors;
    EXPECT_EQ(Count(o.errors, "Warning: Data file"), 0u) << o.errors;
  }
  // A BQL flag with text after its number (its words have their own
  // warning, data/BqlFlags.h).
  const Outcome flag = ReadInProcess(Main("id(ID)\ntime(TIME)\nobs(CObs = DV, bql = BQL)\n",
                                 "## ID, TIME, DV, BQL\n1, 0, 0.2, 1x\n"));
  EXPECT_TRUE(flag.refused);
  EXPECT_EQ(Count(flag.errors, "data1.txt', line 2, column BQL: the cell '1x' is not read "
                               "whole: its number, '1', ends before 'x'"),
            1u)
      << flag.errors;
  // The words of an unmapped column, the category names (in any case) and
  // the missing-value markers are read whole.
  const Outcome o =
      ReadInProcess(Main(kCols, std::string(kNames) + "1, 0, 100, 70, Male, ., note_1\n" +
                                    "1, 1, NA, 70, FEMALE, 5, 4O00\n"));
  EXPECT_FALSE(o.refused) << o.errors;
  EXPECT_EQ(Count(o.errors, "Data file"), 0u) << o.errors;
}

// A date with other text around or between its numbers, or a word, is not
// read whole; the forms read whole whose day is not what they write are
// warned (DateAndTimeCellsAreWarned).
TEST(CellsNotReadWhole, DatesWithOtherText) {
  const struct {
    const char* date;
    const char* error;
  } cases[] = {
      {"01/03/2O26", "the cell '01/03/2O26' is not read whole: it would be read as 1 March 2002; "
                     "the text after it would be ignored; a date cell holds its day, month and "
                     "year in the column's order (dmy), with a separator between them, and "
                     "nothing else."},
      {"x01/03/2026", "it would be read as 1 March 2026; the text before it would be ignored"},
      {"01/O3/2026", "the letters between its numbers would be ignored"},
      {"01/03/2026/5", "the text after it would be ignored"},
      {"tomorrow", "it is not a date in the order dmy (it holds no number)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const Outcome o = ReadInProcess(Main("id(ID)\ndate(D, dmy)\ntime(T)\nobs(CObs = DV)\n",
                                std::string("## ID, D, T, DV\n1, ") + c.date + ", 8:00, 1\n"));
    EXPECT_TRUE(o.refused);
    EXPECT_EQ(Count(o.errors, "data1.txt', line 2, column D: "), 1u)
        << o.errors;
    EXPECT_EQ(Count(o.errors, c.error), 1u) << o.errors;
  }
}

// A quoted number of a comma-separated file may hold commas, read as
// thousands separators; commas that group no thousands are decimal commas,
// which that reading would turn into a value wrong by powers of ten.
TEST(CellsNotReadWhole, QuotedDecimalCommasWithCsv) {
  const struct {
    const char* dv;
    const char* error;  // null: read as thousands
  } cases[] = {
      {"\"1,250\"", nullptr},
      {"\"-12,500,000.5\"", nullptr},
      {"\"0,5\"", "line 3, column DV: the cell '0,5' is not read whole: a comma in a number is "
                  "taken for a thousands separator, and its commas separate no thousands: it "
                  "would be read as 5 (write a decimal comma as a decimal point)"},
      {"\"1,25\"", "it would be read as 125 "},
      {"\"0,500\"", "it would be read as 500 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dv);
    Inputs in = Main("id(ID)\ntime(TIME)\nobs(CObs = DV)\n",
                     std::string("##ID,TIME,DV\n1,0,\"2,000\"\n1,1,") + c.dv + "\n");
    in.options = [] { tarvex.bStrictCsv = 1; };
    const Outcome o = ReadInProcess(in);
    EXPECT_EQ(o.refused, c.error != nullptr) << o.errors;
    if (c.error) {
      EXPECT_EQ(Count(o.errors, c.error), 1u) << o.errors;
    }
  }
}

// Numbers read whole whose value is not what they write: an exponent
// without digits, one beyond the largest double and a nonzero one below the
// smallest. Each is warned with its file, line, column, text and value, once
// per column and kind; the value stays as read, as the first stream shows (a
// dose of 0 is none).
TEST(CellsReadWhole, NumbersWhoseValueIsNotWhatTheyWriteAreWarned) {
  const char kNumberCols[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = DV)\n";
  const struct {
    const char* rows;  // ID, TIME, AMT, WT, DV from line 2
    std::vector<std::string> warnings;
    const char* stream;  // in the first stream
  } cases[] = {
      {"1, 0, 1.5e, 70, .\n1, 1, ., 70, 5\n",
       {"line 2, column AMT: '1.5e' is read as 1.5: its exponent has no digits and is "
        "ignored (later cells of the column are not reported).\n"},
       "NUM 1.5 BOLUS1 Aa"},
      {"1, 0, 7e, 70, 3.e\n1, 1, ., 1e+, 1e-\n1, 2, ., 2E-, 4\n",
       {"line 2, column AMT: '7e' is read as 7: its exponent",
        "line 3, column WT: '1e+' is read as 1: its exponent",
        "line 2, column DV: '3.e' is read as 3: its exponent"},
       "NUM 7 BOLUS1 Aa"},
      {"1, 0, 1e-400, 1e400, .\n1, 1, ., -1e999, 5\n",
       {"line 2, column AMT: '1e-400' is read as 0: the number is not 0 but too small for a "
        "double, whose smallest is about 4.9e-324",
        "line 2, column WT: '1e400' is read as inf: the number is too large for a double, "
        "whose largest is about 1.8e308"},
       "CLR_RESET CLR NUM inf COVR WT \nINIT1 \nNUM 0 DT \nCLR NUM inf NUM 1 NUM -inf FCOVR WT"},
      // As written: extremes a double holds, zeros, exponents with digits.
      {"1, 0, 1.7976931348623157e308, 5e-324, 0e-400\n1, 1, ., 2.5E+1, 0.000e9\n",
       {},
       "BOLUS1 Aa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    const Outcome o =
        ReadInProcess(Main(kNumberCols, std::string("## ID, TIME, AMT, WT, DV\n") + c.rows));
    EXPECT_FALSE(o.refused) << o.errors;
    EXPECT_EQ(Count(o.errors, "Warning: Data file"), c.warnings.size()) << o.errors;
    for (const std::string& w : c.warnings)
      EXPECT_EQ(Count(o.errors, "data1.txt', " + w), 1u) << w << "\n" << o.errors;
    EXPECT_NE(o.listing.find(c.stream), std::string::npos) << o.listing;
  }
}

// Date and time cells read whole: the forms the converters are meant for
// pass without a word; a date or time whose value is not what it writes is
// named with its line, column and text and the day or time it is read as: a
// date that is none in the column's format, a year of five digits, a date of
// fewer numbers than the column's first, an empty date or time, a day its
// month does not have, a clock time out of range.
TEST(CellsReadWhole, DateAndTimeCellsAreWarned) {
  const char kDateCols[] = "id(ID)\ndate(D, dmy)\ntime(T)\nobs(CObs = DV)\n";
  const struct {
    const char* rows;
    const char* warning;  // null: none
  } cases[] = {
      {"1, 01/02/2020, 8:00, 1\n1, 01/02/2020, 8:30pm, 2\n1, 02/02/2020, 1PM, 3\n"
       "1, 02/02/2020, 13.5, 4\n1, 2.2.2020, 2e1, 5\n1, 03/02/2020, 12:00:30am, 6\n",
       nullptr},
      {"1, 01/02/2020, 8:00, 1\n1, 31/13/2020, 8:00, 2\n",
       "line 3, column D: '31/13/2020' is not a date in the order dmy (its month, 13, is not 1 "
       "to 12) and is read as 31 December 2020"},
      {"1, 01/02/2020, 8:00, 1\n1, 32/01/2020, 8:00, 2\n",
       "line 3, column D: '32/01/2020' is not a date in the order dmy (its day, 32, is not 1 to "
       "31) and is read as 1 February 2020"},
      {"1, 01.03.2026, 8:00, 1\n1, 1-3-2026, 9:00, 2\n1, 01/03/26, 10:00, 3\n"
       "1, 01//03/2026, 11:00, 4\n",
       nullptr},
      {"1, 01/03/20267, 8:00, 1\n",
       "line 2, column D: '01/03/20267' is read as 1 March 20267: its year has more than four "
       "digits"},
      {"1, 14/03/2026, 8:00, 1\n2, 15/03, 8:00, 2\n",
       "line 3, column D: '15/03' is read as 15 March 1980: it has 2 numbers, where the "
       "column's first date ('14/03/2026', line 2) has 3"},
      {"1, 01/02/2020, 8:00, 1\n2, ., 8:00, 2\n",
       "line 3, column D: '.' is empty and is read as 30 December 1979"},
      {"1, 01/02/2020, 8:00, 1\n2, 01/02/2020, ., 2\n",
       "line 3, column T: '.' is empty and is read as the time 0"},
      {"1, 01/02/2020, , 1\n", "line 2, column T: '' is empty and is read as the time 0"},
      {"1, 28/02/2025, 8:00, 1\n1, 29/02/2025, 8:00, 2\n1, 30/02/2025, 8:00, 3\n",
       "line 3, column D: '29/02/2025' is a day its month does not have (February 2025 has "
       "28 days) and is read as 1 March 2025"},
      {"1, 29/02/2100, 8:00, 1\n", "(February 2100 has 28 days) and is read as 1 March 2100"},
      {"1, 01/02/2020, 12:00am, 1\n1, 01/02/2020, 08:30, 2\n1, 01/02/2020, 12:59:59pm, 3\n"
       "1, 01/02/2020, 24:00, 4\n1, 01/02/2020, 30:15, 5\n1, 02/02/2020, 2.5e1, 6\n",
       nullptr},
      {"1, 01/02/2020, 0:75, 1\n",
       "line 2, column T: '0:75' is read as the time 1.25: its minutes are 60 or more and "
       "are added as they stand, where a clock time's minutes and seconds run from 0 to 59"},
      {"1, 01/02/2020, 99:99:99, 1\n", "'99:99:99' is read as the time 100.6775: its minutes "
                                        "and seconds are 60 or more"},
      {"1, 01/02/2020, 1:00, 1\n1, 01/02/2020, 13pm, 2\n",
       "line 3, column T: '13pm' is read as the time 25: an am/pm marker follows an hour "
       "above 12"},
      {"1, 01/02/2020, 0, 1\n1, 01/02/2020, 3.e, 2\n",
       "line 3, column T: '3.e' is read as the time 3: its exponent has no digits and is "
       "ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    const Outcome o = ReadInProcess(Main(kDateCols, std::string("## ID, D, T, DV\n") + c.rows));
    EXPECT_FALSE(o.refused) << o.errors;
    if (!c.warning) {
      EXPECT_EQ(Count(o.errors, "Warning: Data file"), 0u) << o.errors;
    } else {
      EXPECT_EQ(Count(o.errors, "Warning: Data file"), 1u) << o.errors;
      EXPECT_EQ(Count(o.errors, c.warning), 1u) << o.errors;
    }
  }
}

}  // namespace
