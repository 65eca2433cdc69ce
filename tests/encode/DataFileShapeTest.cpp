// The shape of a data file against its names line and units line: commas
// at the end of every line (a spreadsheet's export) are read as nothing;
// every unit is read whole in the place of its column; a row that would
// lose a cell or move one, a subject written otherwise in another data set
// or beside its own rows, and a line that a stray character turns into a
// data row end the run, naming the file, the line and the cause.
#include "tests/encode/InProcessRun.h"

using namespace encodetest;

namespace {


const char kCols[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = CONC)\n";
const char kNames[] = "## ID, TIME, AMT, WT, CONC";
const char kUnits[] = "#@ , h, mg, kg, mg/L";
const std::vector<std::string> kRows = {"1, 0, 4000, 70.0, .", "1, 0.5, ., 70.0, 44.378",
                                        "2, 0, 4000, 86.7, .", "2, 1, ., 86.7, 58.174"};

// The file with `names`, `units` and each row followed by its suffix.
std::string File(const std::string& names, const std::string& units, const std::string& suffix,
                 const std::string& rowSuffix) {
  std::string text = names + suffix + "\n" + units + suffix + "\n";
  for (const std::string& row : kRows) text += row + rowSuffix + "\n";
  return text;
}

// Commas at the end of the lines, the names line's among them, add columns
// without a name whose cells hold nothing: the file reads as without them.
TEST(DataFileShape, CommasAtTheEndOfTheLinesAreReadAsNothing) {
  const Outcome plain = ReadInProcess(Main(kCols, File(kNames, kUnits, "", "")));
  ASSERT_FALSE(plain.refused) << plain.errors;
  const struct {
    std::string namesEnd, rowsEnd;
  } cases[] = {{",", ","}, {",,,", ",,,"}, {",", ""}, {"", ","}, {",,,", ","}, {"", ",,"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("names +'" + c.namesEnd + "', rows +'" + c.rowsEnd + "'");
    const Outcome o = ReadInProcess(Main(kCols, File(kNames, kUnits, c.namesEnd, c.rowsEnd)));
    EXPECT_FALSE(o.refused) << o.errors;
    EXPECT_EQ(o.errors, plain.errors);
    EXPECT_EQ(o.listing, plain.listing);
    EXPECT_EQ(o.units, plain.units);
  }
  // A cell with text there would be lost; so would one in a column without
  // a name between two others.
  Outcome o =
      ReadInProcess(Main(kCols, File(kNames, kUnits, ",", ",") + "2, 2, ., 86.7, 40.1, 7\n"));
  EXPECT_TRUE(o.refused);
  EXPECT_EQ(Count(o.errors, "Error: File mapped to main panel: row 5 has 6 items.  It should "
                            "have 5.\n"),
            1u)
      << o.errors;
  EXPECT_EQ(Count(o.errors, "data1.txt', line 7\n  its cells: '2', '2', '.', '86.7', '40.1', "
                            "'7'\n  its names line, line 1, reads as 5 columns"),
            1u)
      << o.errors;
  Inputs csv = Main(kCols, "## ID,TIME,,AMT,WT,CONC\n1,0,,4000,70,.\n1,1,x,.,70,5\n");
  csv.options = [] { tarvex.bStrictCsv = 1; };
  o = ReadInProcess(csv);
  EXPECT_TRUE(o.refused);
  EXPECT_EQ(Count(o.errors, "data1.txt', line 3, column 3: the names line (line 1) gives the "
                            "column no name, so no statement can read its cell 'x'"),
            1u)
      << o.errors;
}

// Each unit is read whole in the place of its column: mg^2 and exp(mg/L)
// were cut at their first operator that the scanning parser did not know,
// and every later unit moved one place (CONC's unit read as kg).
TEST(DataFileShape, UnitsAreReadWholeInTheirPlaces) {
  const struct {
    const char* units;
    std::vector<std::string> read;  // empty: refused
    const char* error;
  } cases[] = {
      {"#@ , h, mg^2, kg, mg/L", {"", "h", "mg^2", "kg", "mg/L"}, nullptr},
      {"#@ , h, mg, kg, exp(mg/L)", {"", "h", "mg", "kg", "exp(mg/L)"}, nullptr},
      {"#@ , h, mg, kg, mg/L # units", {"", "h", "mg", "kg", "mg/L"}, nullptr},
      {"#@ , h", {"", "h", "", "", ""}, nullptr},
      {"#@ , h, 2mg, kg, mg/L", {},
       "line 2: the units line is not read whole at the unit of column AMT: the unit '2' ends "
       "before 'm', and a unit is separated from the next by a comma; the units after it would "
       "belong to other columns."},
      {"#@ , h, mg, kg, mg/L, kg", {},
       "line 2: the units line reads as 6 units, '', 'h', 'mg', 'kg', 'mg/L', 'kg', and the "
       "file has 5 columns: unit 6, 'kg', belongs to no column"},
      {"#@ , h, mg # the dose, then kg and mg/L", {},
       "line 2: the units line reads as 3 units, '', 'h', 'mg', then takes '# the dose, then kg "
       "and mg/L' for a comment, and the file has 5 columns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    const Outcome o = ReadInProcess(Main(kCols, File(kNames, c.units, "", "")));
    EXPECT_EQ(o.refused, c.read.empty()) << o.errors;
    if (c.read.empty())
      EXPECT_EQ(Count(o.errors, std::string("data1.txt', ") + c.error), 1u) << o.errors;
    else
      EXPECT_EQ(o.units, c.read);
  }
  // Two units lines that differ: one of them would be dropped.
  const Outcome o = ReadInProcess(Main(kCols, File(kNames, kUnits, "", "") + "#@ , h, mg\n"));
  EXPECT_TRUE(o.refused);
  EXPECT_EQ(Count(o.errors, "has two units lines that differ, line 2 ('#@ , h, mg, kg, mg/L') "
                            "and line 7 ('#@ , h, mg'); keep one."),
            1u)
      << o.errors;
}

// A row whose count differs is named with its cells, the names line read,
// and the likely cause: a number with a thousands separator, a quoted cell
// in a file not read with /csv, a name with a blank not quoted.
TEST(DataFileShape, CellCountsNameTheirCause) {
  const struct {
    std::string file;
    const char* note;
  } cases[] = {
      {"## ID, TIME, AMT, WT, CONC\n1, 0, 4,000, 70.0, .\n",
       "\n  '4,000' seems to be one number written with a comma (a thousands separator, or a "
       "decimal comma), which the reader takes for a separator of cells: write 4000 (or the "
       "number with a decimal point)\n"},
      {"## ID, TIME, AMT, WT, CONC\n1, 0, \"4,000\", 70.0, .\n",
       "\n  the double quotes of '\"4,000\"' do not hold a cell together in a file read without "
       "/csv: commas and blanks inside them separate cells (give /csv to read a comma-separated "
       "file with quoted cells)\n"},
      {"## ID, TIME, AMT, Body Weight, CONC\n1, 0, 4000, 70.0, .\n",
       "\n  its names line, line 1, holds 'Body' and 'Weight' side by side without a comma: a "
       "blank separates names as a comma does, so a name with a blank in it is written in "
       "double quotes (\"Body Weight\")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome o = ReadInProcess(Main(kCols, c.file));
    EXPECT_TRUE(o.refused);
    EXPECT_EQ(Count(o.errors, "in data file '"), 1u) << o.errors;
    EXPECT_EQ(Count(o.errors, c.note), 1u) << o.errors;
  }
}

// Ids are texts: an id written otherwise than the main data set writes it
// pairs with no subject there, and one written otherwise than the rows
// around it would be a subject of its own row; a /d2 subject written like
// none of the main data set's is one of its own, as it always was.
TEST(DataFileShape, IdsWrittenOtherwise) {
  Inputs in = Main("id(ID)\ntime(TIME)\ncovr(WT = WT)\nobs(CObs = CONC)\n",
                   "## ID, TIME, WT, CONC\n1, 0.5, 70, 44.4\n1, 2, 70, 38.4\n2, 1, 86.7, 58.2\n");
  in.cols2 = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\n";
  in.data2 = "## ID, TIME, AMT\n1.0, 0, 4000\n2, 0, 4000\n";
  Outcome o = ReadInProcess(in);
  EXPECT_TRUE(o.refused);
  EXPECT_EQ(Count(o.errors, "data2.txt', line 2: subject \"1.0\" of the /d2 data set is no "
                            "subject of the main data set (data file '"),
            1u)
      << o.errors;
  EXPECT_EQ(Count(o.errors, "its rows would be read as a subject of their own, without the main "
                            "data set's rows. Ids are texts: \"1.0\" and \"1\" (data file '"),
            1u)
      << o.errors;
  EXPECT_EQ(Count(o.errors, "data1.txt', line 2) are different ids; write the id as the main "
                            "data set does.\n"),
            1u)
      << o.errors;
  EXPECT_EQ(Count(o.errors, "Warning"), 0u) << o.errors;  // no "no dose" warning before it
  // A subject of the /d2 data set that the main data set does not have, its
  // id written like none of the main data set's (a dosing file that covers
  // more subjects than the study), stays a subject of its own.
  in.data2 = "## ID, TIME, AMT\n1, 0, 4000\n2, 0, 4000\n7, 0, 4000\n";
  o = ReadInProcess(in);
  EXPECT_FALSE(o.refused) << o.errors;
  o = ReadInProcess(Main(kCols, "## ID, TIME, AMT, WT, CONC\n1, 0, 4000, 70, .\n1!, 1, ., 70, 5\n"
                       "1, 2, ., 70, 4\n"));
  EXPECT_TRUE(o.refused);
  EXPECT_EQ(Count(o.errors, "data1.txt', line 3, column ID: the id '1!' differs from the id '1' "
                            "of line 2 only by '!' after it. Ids are texts, so its row would be "
                            "read as a subject of its own, apart from the rows of \"1\"; write "
                            "the id as the subject's other rows do.\n"),
            1u)
      << o.errors;
}

// Lines that the reader would not read as their writer meant.
TEST(DataFileShape, LinesReadOtherwiseThanMeant) {
  const struct {
    std::string file;
    const char* error;  // after "Error: Data file '<path>"
  } cases[] = {
      {"\xC2\xA0" "## ID, TIME, AMT, WT, CONC\n1, 0, 4000, 70, .\n",
       "data1.txt', line 1 begins with a no-break space (U+00A0) before its '#': the line is "
       "read as a data row, not as the names line; take the character out"},
      {"## ID, TIME, AMT, WT, CONC\n!# a note\n1, 0, 4000, 70, .\n",
       "data1.txt', line 2 begins with '!' before its '#': the line is read as a data row, not "
       "as a comment"},
      {"## ID, TIME, AMT, WT, CONC\n## ID, TIME, AMT, WT\n1, 0, 4000, 70, .\n",
       "data1.txt' has two names lines that differ, line 1 ('## ID, TIME, AMT, WT, CONC') and "
       "line 2 ('## ID, TIME, AMT, WT'); keep one."},
      {"## ID, TIME, AMT, WT, CONC\n1, 0, 4000\r, 70, .\n",
       "data1.txt' holds a carriage return (\\r) that no line feed follows in line 2, column 11, "
       "while its lines end in line feeds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome o = ReadInProcess(Main(kCols, c.file));
    EXPECT_TRUE(o.refused);
    EXPECT_EQ(Count(o.errors, c.error), 1u) << o.errors;
  }
  // A file whose every line ends in a carriage return alone (an old Mac
  // text) reads as its lines; an id that begins with a "#" reads as a cell.
  Outcome o = ReadInProcess(Main(kCols, "## ID, TIME, AMT, WT, CONC\r1, 0, 4000, 70, .\r"
                                        "1, 1, ., 70, 5\r"));
  EXPECT_FALSE(o.refused) << o.errors;
  Inputs csv = Main(kCols, "## ID, TIME, AMT, WT, CONC\n\"#1\", 0, 4000, 70, .\n");
  csv.options = [] { tarvex.bStrictCsv = 1; };
  o = ReadInProcess(csv);
  EXPECT_FALSE(o.refused) << o.errors;
}

}  // namespace
