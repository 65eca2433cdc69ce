// Inputs that once passed without a word or took minutes: repeated dose and
// observation statements, ids with quotes in the start-up record files, and
// statements of thousands of items.
#include <algorithm>

#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;

namespace {

const char kData[] = "## ID, TIME, AMT, DV, BQL\n1, 0, 100, ., 0\n1, 2, ., 5, 0\n";

TEST(RepeatedStatements, WarnOncePerRepeatedDoseStatement) {
  const struct {
    const char* cols;
    std::vector<std::string> warnings;  // each expected exactly once
  } cases[] = {
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\ndose(Aa = AMT)\n"
       "obs(CObs = DV)\n",
       {"Warning: dose(Aa = AMT) is written 2 times"}},
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\ndose(Aa = AMT)\ndose(Aa <- AMT)\n"
       "obs(CObs = DV, bql = BQL)\n",
       {"Warning: dose(Aa = AMT) is written 3 times"}},
      // Statements that differ encode different records: no warning.
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\ndose2(Aa = AMT)\n"
       "obs(CObs = DV)\n",
       {}},
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT (ID = \"1\"))\ndose(Aa = AMT)\n"
       "obs(CObs = DV)\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cols);
    testing::internal::CaptureStderr();
    InputRun run(Main(c.cols, kData));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "is written"), c.warnings.size()) << err;
    for (const std::string& w : c.warnings) {
      EXPECT_EQ(Count(err, w), 1u) << err;
      EXPECT_NE(err.find("column definition file '" + tarvex.sColdefsFile1 +
                         "'"),
                std::string::npos)
          << err;
    }
  }
}

// One cell taken as one observable by two statements would be fitted twice,
// whether the second is a copy or says more (a word translation, a filter
// that lets the row through, a BQL column): refused at the first row where
// both take it, naming both statements and the row. Statements whose
// filters part the rows, or that read other columns, are read.
TEST(RepeatedStatements, CellTakenTwiceAsOneObservableIsRefused) {
  const char* kHead = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n";
  const struct {
    const char* second;
  } refused[] = {
      {"obs(CObs = DV)"},
      {"obs(CObs <- DV (\"a\" = 1))"},
      {"obs(CObs = DV, bql = BQL)"},
      {"obs(CObs = DV (ID = \"1\"))"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.second);
    datatest::TempDir dir;
    EXPECT_EXIT({ InputRun run(Main(std::string(kHead) + c.second + "\n", kData), &dir); },
                testing::ExitedWithCode(1),
                "Error: Data file '.*data1\\.txt', line 3, column DV: the cell is taken as an "
                "observation of CObs by obs\\(CObs = DV\\) in column definition file "
                "'.*cols1\\.txt', line 4, and again by .* in column definition file "
                "'.*cols1\\.txt', line 5, so it would be fitted twice");
  }
  const char* read[] = {
      "obs(CObs = DV (ID = \"2\"))",  // no row of subject 2
      "obs(CObs = BQL)",              // another cell of the row
  };
  for (const char* second : read) {
    SCOPED_TRACE(second);
    InputRun run(Main(std::string(kHead) + second + "\n", kData));
    EXPECT_EQ(Count(run.Listing1(), "OBS CObs"), 1u + (std::string(second).find("BQL") !=
                                                         std::string::npos));
  }
}

TEST(StartupRecords, QuotesAndBackslashesInIdsAreEscaped) {
  InputRun run(Main("id(SITE, ID)\ntime(TIME)\ncovr(WT = WT)\ncarry(AGE)\n"
                    "obs(CObs = DV)\n",
                    "## SITE, ID, TIME, WT, AGE, DV\n"
                    "a\"b, c\\d, 0, 70, 40, 5\n"
                    "plain, 7, 0, 80, 50, 6\n"));
  // Subjects in stream order: "a\"b" sorts before "plain".
  EXPECT_EQ(run.File("IniCovr.txt"),
            "\"\", \"\", \"\", \"a\\\"b\", \"c\\\\d\", \"WT\", 70 \n"
            "\"\", \"\", \"\", \"plain\", \"7\", \"WT\", 80 \n");
  EXPECT_EQ(run.File("IniCarry.txt"),
            "\"\", \"\", \"\", \"a\\\"b\", \"c\\\\d\", \"AGE\", 40 \n"
            "\"\", \"\", \"\", \"plain\", \"7\", \"AGE\", 50 \n");
}

// Statements of thousands of items are read and written whole (their speed
// is measured by bench/input_bench).
TEST(LargeStatements, CovariateAndCarryStatementsOfManyItems) {
  std::string covr = "id(ID)\ntime(TIME)\nobs(CObs = DV)\ncovr(";
  for (int i = 0; i < 4000; ++i) covr += "C" + std::to_string(i) + " = WT ";
  covr += ")\n";
  testing::internal::CaptureStderr();
  {
    InputRun run(Main(covr, "## ID, TIME, WT, DV\n1, 0, 70, 5\n2, 0, 80, 6\n"
                            "2, 1, 81, 7\n"));
    const std::string ini = run.File("IniCovr.txt");
    EXPECT_EQ(Count(ini, "\n"), 8000u);
    EXPECT_NE(ini.find("\"2\", \"C3999\", 80 \n"), std::string::npos);
    const std::string mult = run.File("MultCovr.txt");
    EXPECT_EQ(Count(mult, "\n"), 4000u);
    EXPECT_EQ(Count(mult, ", 1\n"), 4000u);  // subject 2: 80 then 81
    EXPECT_EQ(Count(run.Listing1(), "COVR C17 \n"), 3u);
  }
  testing::internal::GetCapturedStderr();

  std::string carry = "id(ID)\ntime(TIME)\nobs(CObs = DV)\ncarry(";
  for (int i = 0; i < 100000; ++i) carry += "AGE ";
  carry += ")\n";
  InputRun run(Main(carry, "## ID, TIME, AGE, DV\n1, 0, 40, 5\n2, 0, 50, 6\n"));
  const std::string ini = run.File("IniCarry.txt");
  EXPECT_EQ(Count(ini, "\n"), 200000u);
  EXPECT_EQ(Count(ini, "\"1\", \"AGE\", 40 \n"), 100000u);
  EXPECT_EQ(Count(ini, "\"2\", \"AGE\", 50 \n"), 100000u);
}

}  // namespace

namespace {

// Cells of mapped numeric and time columns read only in part: one warning
// per column and kind, with the first such cell's line and text; the values
// (and so the streams) are those of the cells as the reader reads them.
TEST(CellWarnings, OncePerColumnAndTheValuesStayAsRead) {
  const std::string cols =
      "id(ID)\ntime(TIME)\ndose(Aa = AMT)\n"
      "covr(WT = WT)\ncovr(SEX = SEX(\"male\" = 0, \"female\" = 1))\n"
      "obs(CObs = DV)\n";
  const std::string messy =
      "## ID, TIME, AMT, WT, SEX, DV, NOTE\n"
      "1, 0, 4O00, 70, male, ., x1\n"
      "1, 1, ., 7O, male, 44.3x8, x2\n"
      "1, 2h, 5x, abc, other, 12, y\n"
      "2, 0, 1000, 80, female, 3mg, z\n"
      "2, 8:30, ., ?, female, 6, z\n"
      "3, O.5, 100, 60, male, ., z\n"
      "3, 3.5hours, ., 60, male, 8, z\n";
  const std::string clean =
      "## ID, TIME, AMT, WT, SEX, DV, NOTE\n"
      "1, 0, 4, 70, male, ., x1\n"
      "1, 1, ., 7, male, 44.3, x2\n"
      "1, 2, 5, ., ., 12, y\n"
      "2, 0, 1000, 80, female, 3, z\n"
      "2, 8:30, ., ., female, 6, z\n"
      "3, 0, 100, 60, male, ., z\n"
      "3, 3.5, ., 60, male, 8, z\n";
  testing::internal::CaptureStderr();
  std::string messyStream, cleanStream, file;
  {
    InputRun run(Main(cols, messy));
    file = tarvex.sDataFile1;
    messyStream = run.Listing1() + run.Listing2() + run.File("IniCovr.txt");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  {
    InputRun run(Main(cols, clean));
    cleanStream = run.Listing1() + run.Listing2() + run.File("IniCovr.txt");
  }
  const std::string cleanErr = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messyStream, cleanStream);
  EXPECT_EQ(Count(cleanErr, "Data file"), 0u) << cleanErr;

  const std::string expected[] = {
      "line 2, column AMT: '4O00' is read as 4; the text after it is ignored",
      "line 3, column WT: '7O' is read as 7; the text after it is ignored",
      "line 4, column WT: 'abc' is neither a number nor a missing value and "
      "is read as missing",
      "line 4, column SEX: 'other' is neither a number nor a missing value",
      "line 3, column DV: '44.3x8' is read as 44.3; the text after it is "
      "ignored",
      "line 4, column TIME: '2h' is read as the time 2; the text after it is "
      "ignored",
      "line 7, column TIME: 'O.5' is not a time (hours, or a clock time such "
      "as 8:30) and is read as 0",
  };
  for (const std::string& e : expected)
    EXPECT_EQ(Count(err, "Warning: Data file '" + file + "', " + e), 1u)
        << e << "\n" << err;
  // One per column and kind: AMT's, DV's and TIME's later cells, WT's '?',
  // the unmapped NOTE column, the clock time and the category names are
  // quiet.
  EXPECT_EQ(Count(err, "Warning: Data file"), 7u) << err;
}

// Date and time cells: the forms the converters are meant for pass without
// a word; every cell read otherwise than written is named with its line,
// column and text and the day or time it is read as: a date that is none in
// the column's format, with other text around it, a year of five digits, a
// date of fewer numbers than the column's first, an empty date or time, a
// time with a unit after it.
TEST(CellWarnings, DateAndTimeCellsAreChecked) {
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
      {"1, tomorrow, 8:00, 1\n",
       "line 2, column D: 'tomorrow' is not a date in the order dmy (it holds no number) and is "
       "read as 30 December 1979"},
      // Dates read whole in other separators, and two-digit years.
      {"1, 01.03.2026, 8:00, 1\n1, 1-3-2026, 9:00, 2\n1, 01/03/26, 10:00, 3\n"
       "1, 01//03/2026, 11:00, 4\n",
       nullptr},
      // Text around a date, ignored: named with the day read.
      {"1, 28/02/2026, 8:00, 1\n1, 01/03/2026x, 8:00, 2\n",
       "line 3, column D: '01/03/2026x' is read as 1 March 2026; the text after it is ignored"},
      {"1, 01/03/26x, 8:00, 1\n", "'01/03/26x' is read as 1 March 2026; the text after it"},
      {"1, 01/03/2026/5, 8:00, 1\n", "'01/03/2026/5' is read as 1 March 2026; the text after"},
      {"1, 01/03/2O26, 8:00, 1\n",
       "line 2, column D: '01/03/2O26' is read as 1 March 2002; the text after it is ignored"},
      {"1, x01/03/2026, 8:00, 1\n", "is read as 1 March 2026; the text before it is ignored"},
      {"1, 01/O3/2026, 8:00, 1\n",
       "is read as 1 March 2026; the letters between its numbers are ignored"},
      {"1, 01/03/20267, 8:00, 1\n",
       "line 2, column D: '01/03/20267' is read as 1 March 20267: its year has more than four "
       "digits"},
      // Fewer numbers than the column's first date: the day is in the epoch
      // year. (Rows that would take a subject's time back are another
      // subject's.)
      {"1, 14/03/2026, 8:00, 1\n2, 15/03, 8:00, 2\n",
       "line 3, column D: '15/03' is read as 15 March 1980: it has 2 numbers, where the "
       "column's first date ('14/03/2026', line 2) has 3"},
      // Empty cells: read as 0 (the time) and as the count of no date.
      {"1, 01/02/2020, 8:00, 1\n2, ., 8:00, 2\n",
       "line 3, column D: '.' is empty and is read as 30 December 1979"},
      {"1, 01/02/2020, 8:00, 1\n2, 01/02/2020, ., 2\n",
       "line 3, column T: '.' is empty and is read as the time 0"},
      {"1, 01/02/2020, NA, 1\n", "line 2, column T: 'NA' is empty and is read as the time 0"},
      {"1, 01/02/2020, , 1\n", "line 2, column T: '' is empty and is read as the time 0"},
      // Days their months do not have: read on into the next month, and
      // named with the month's length and the day read. Leap years follow
      // the Gregorian rule: 2024 and 2000 are leap years, 2100 and 1900 not.
      {"1, 29/02/2000, 8:00, 1\n1, 28/02/2024, 8:00, 2\n1, 29/02/2024, 8:00, 3\n"
       "1, 30/04/2026, 8:00, 4\n1, 31/12/2099, 8:00, 5\n",
       nullptr},
      {"1, 28/02/2025, 8:00, 1\n1, 29/02/2025, 8:00, 2\n1, 30/02/2025, 8:00, 3\n",
       "line 3, column D: '29/02/2025' is a day its month does not have (February 2025 has "
       "28 days) and is read as 1 March 2025"},
      {"1, 31/04/2026, 8:00, 1\n", "line 2, column D: '31/04/2026' is a day its month does "
                                   "not have (April 2026 has 30 days) and is read as 1 May 2026"},
      {"1, 30/02/2026, 8:00, 1\n", "(February 2026 has 28 days) and is read as 2 March 2026"},
      {"1, 29/02/2100, 8:00, 1\n", "(February 2100 has 28 days) and is read as 1 March 2100"},
      {"1, 29/02/1900, 8:00, 1\n", "(February 1900 has 28 days) and is read as 1 March 1900"},
      {"1, 01/02/2020, 8h, 1\n",
       "line 2, column T: '8h' is read as the time 8; the text after it is ignored"},
      // Clock times in range, with and without markers, past 24 h without
      // one, and decimal hours with exponents.
      {"1, 01/02/2020, 12:00am, 1\n1, 01/02/2020, 08:30, 2\n1, 01/02/2020, 12:59:59pm, 3\n"
       "1, 01/02/2020, 24:00, 4\n1, 01/02/2020, 30:15, 5\n1, 02/02/2020, 2.5e1, 6\n",
       nullptr},
      // Clock fields of 60 or more, and am/pm after an hour above 12: the
      // value stays as the converter gives it, and the warning says it.
      {"1, 01/02/2020, 0:75, 1\n",
       "line 2, column T: '0:75' is read as the time 1.25: its minutes are 60 or more and "
       "are added as they stand, where a clock time's minutes and seconds run from 0 to 59"},
      {"1, 01/02/2020, 8:00, 1\n1, 01/02/2020, 12:60, 2\n1, 01/02/2020, 25:99, 3\n",
       "line 3, column T: '12:60' is read as the time 13: its minutes are 60 or more"},
      {"1, 01/02/2020, 8:30:75, 1\n", "'8:30:75' is read as the time 8.52083333333333: its "
                                       "seconds are 60 or more"},
      {"1, 01/02/2020, 99:99:99, 1\n", "'99:99:99' is read as the time 100.6775: its minutes "
                                        "and seconds are 60 or more"},
      {"1, 01/02/2020, 1:00, 1\n1, 01/02/2020, 13pm, 2\n",
       "line 3, column T: '13pm' is read as the time 25: an am/pm marker follows an hour "
       "above 12, where am and pm go with hours 1 to 12; pm adds 12 to it, am leaves it "
       "as it is"},
      {"1, 01/02/2020, 25:00p.m., 1\n", "line 2, column T: '25:00p.m.' is read as the time 37"},
      // Decimal hours whose value is not what they write.
      {"1, 01/02/2020, 0, 1\n1, 01/02/2020, 3.e, 2\n",
       "line 3, column T: '3.e' is read as the time 3: its exponent has no digits and is "
       "ignored"},
      {"1, 01/02/2020, 1e-400, 1\n", "'1e-400' is read as the time 0: the number is not 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    testing::internal::CaptureStderr();
    { InputRun run(Main(kDateCols, std::string("## ID, D, T, DV\n") + c.rows)); }
    const std::string err = testing::internal::GetCapturedStderr();
    if (!c.warning) {
      EXPECT_EQ(Count(err, "Warning: Data file"), 0u) << err;
    } else {
      EXPECT_EQ(Count(err, "Warning: Data file"), 1u) << err;
      EXPECT_EQ(Count(err, c.warning), 1u) << err;
    }
  }
}

// Numbers whose value is not what they write: an exponent without digits,
// one beyond the largest double and a nonzero one below the smallest. Each
// is warned with its file, line, column, text and value, once per column and
// kind; the value stays as read, as the first stream shows (a dose of 0 is
// none).
TEST(CellWarnings, NumbersReadOtherwiseThanWritten) {
  const char kCols[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = DV)\n";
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
      // Two kinds in one column: both, in the order of the file; text after
      // a bare exponent is named as such alone.
      {"1, 0, 100, 70, 1e400\n1, 1, ., 70, 5e\n1, 2, ., 70, 6ex\n",
       {"line 2, column DV: '1e400' is read as inf", "line 3, column DV: '5e' is read as 5",
        "line 4, column DV: '6ex' is read as 6; the text after it is ignored"},
       "NUM 100 BOLUS1 Aa"},
      // As written: extremes a double holds, zeros, exponents with digits.
      {"1, 0, 1.7976931348623157e308, 5e-324, 0e-400\n1, 1, ., 2.5E+1, 0.000e9\n",
       {},
       "BOLUS1 Aa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    testing::internal::CaptureStderr();
    std::string listing, file;
    {
      InputRun run(Main(kCols, std::string("## ID, TIME, AMT, WT, DV\n") + c.rows));
      listing = run.Listing1();
      file = tarvex.sDataFile1;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "Warning: Data file"), c.warnings.size()) << err;
    for (const std::string& w : c.warnings)
      EXPECT_EQ(Count(err, "Warning: Data file '" + file + "', " + w), 1u) << w << "\n" << err;
    EXPECT_NE(listing.find(c.stream), std::string::npos) << listing;
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  }
}

// A quoted number of a comma-separated file may hold commas, read as
// thousands separators; commas that group no thousands are decimal commas,
// which that reading turns into a value wrong by powers of ten: warned about
// once per column, the value as read.
TEST(CellWarnings, QuotedDecimalCommasWithCsv) {
  const struct {
    const char* dv;
    const char* warning;  // null: none
  } cases[] = {
      {"\"1,250\"", nullptr},
      {"\"-12,500,000.5\"", nullptr},
      {"\"44,378\"", nullptr},  // a decimal comma too, but also thousands
      {"\"0,5\"", "line 3, column DV: '0,5' is read as 5: a comma in a number is taken "
                  "for a thousands separator, and these commas separate no thousands"},
      {"\"1,25\"", "'1,25' is read as 125:"},
      {"\"1,250,5\"", "'1,250,5' is read as 12505:"},
      {"\"0,500\"", "'0,500' is read as 500:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dv);
    testing::internal::CaptureStderr();
    {
      InputRun run(Inputs{"id(ID)\ntime(TIME)\nobs(CObs = DV)\n",
                          std::string("##ID,TIME,DV\n1,0,\"2,000\"\n1,1,") + c.dv + "\n1,2,\"0,1\"\n",
                          {}, {}, {}, {}, false, true, [] { tarvex.bStrictCsv = 1; }});
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (!c.warning) {
      EXPECT_EQ(Count(err, "Warning: Data file"), 1u) << err;  // line 4's alone
      EXPECT_EQ(Count(err, "line 4, column DV: '0,1' is read as 1:"), 1u) << err;
    } else {
      EXPECT_EQ(Count(err, "Warning: Data file"), 1u) << err;
      EXPECT_EQ(Count(err, c.warning), 1u) << err;
    }
  }
}

}  // namespace
