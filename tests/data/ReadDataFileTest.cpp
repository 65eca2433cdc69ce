// The data-file reader: names, units, cells and values of a dataset, the
// columns with special roles, subject ids, clock times and dates, category
// names, and every error that ends the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "DataTestUtil.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"

namespace {

using datatest::ModelLists;
using datatest::ResetSubjectIds;
using datatest::TempDir;

// Cells whose text gives no number, such as '.', 'NA' or '#3', are compared with this constant
// through EXPECT_EQ, which works only while the constant equals itself; a NaN would fail each of
// those checks.
const double M = MISSING_VALUE;

std::string Fixture(const char* name) {
  return std::string(TARVEX_SOURCE_DIR) + "/tests/data/fixtures/" + name;
}

// The values lie row after row, nCol to a row: with 5 columns, row 2 and column 3 give index 13.
// The cast makes the product a size_t rather than an int. Nothing here checks the range, so row
// and col must lie inside the dataset.
double Cell(const CReadData& rd, int row, int col) {
  return rd.data[(size_t)row * rd.nCol + col];
}

TEST(ReadDataFile, ModelOfThisBuild) {
  // The id table belongs to the global run state and outlives a test. Starting from the sentinel
  // alone is what makes the positions 0 and 1 and the count 3 below predictable.
  ResetSubjectIds();
  ModelLists m;
  CReadData rd;
  int clock = 0;
  testing::internal::CaptureStderr();
  m.Read(rd, Fixture("pk_cols.txt"), Fixture("pk_data.txt"), 0, clock);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());  // all names known

  EXPECT_EQ(Fixture("pk_data.txt"), rd.sFileName);
  ASSERT_EQ(5, rd.nCol);
  ASSERT_EQ(5, rd.nRow);
  EXPECT_EQ((std::vector<std::string>{"ID", "TIME", "AMT", "WT", "DV"}),
            rd.colNames);
  EXPECT_EQ((std::vector<std::string>{"", "h", "mg", "kg", "ng/mL"}),
            rd.colUnits);
  EXPECT_EQ("## ID, TIME, AMT, WT, DV", rd.sHeaderLine);
  EXPECT_EQ("#@ , h, mg, kg, ng/mL", rd.sUnitsLine);

  // Rows and columns as in the file. M stands where a cell held no number; the one at row 2,
  // column 3 is the cell whose text is checked just below.
  const double values[5][5] = {{101, 0, 100, 70.5, M},
                               {101, 0.5, M, 70.5, 1.25},
                               {101, 2, M, M, 3.5},
                               {102, 0, 200, 82, M},
                               {102, 1, M, 82, M}};
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 5; c++)
      EXPECT_EQ(values[r][c], Cell(rd, r, c)) << "row " << r << " col " << c;
  // The text of each cell is kept beside its number, under the same index, so a missing value can
  // still be traced to what the file said.
  EXPECT_EQ("NA", rd.cellText[2 * 5 + 3]);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), rd.rowOrder);

  // Special columns and the mapped columns.
  EXPECT_EQ((std::vector<int>{-1, -1, -1, -1}),
            std::vector<int>(rd.iIdCol, rd.iIdCol + 4));
  // The id columns fill the five slots from the end: a single id takes slot 4 and leaves -1 in the
  // others, while id(A, B) in a later test takes slots 3 and 4.
  EXPECT_EQ(0, rd.iIdCol[4]);
  EXPECT_EQ(1, rd.iTimeCol);
  EXPECT_EQ(-1, rd.iDateCol);
  EXPECT_EQ(-1, rd.iResetCol);
  EXPECT_EQ(0, clock);
  // The mappings stand in the order of the statements in the column definitions, so the index
  // depends on that order. The cast gives null for a mapping of another kind, and the assertion
  // then stops the test before the pointer is used.
  auto* dose = dynamic_cast<CColumnMappingDosepoint1*>(rd.colmaps[2].get());
  ASSERT_NE(nullptr, dose);
  EXPECT_EQ(2, dose->iAmountCol);
  EXPECT_EQ(-1, dose->iRateCol);
  auto* wt = dynamic_cast<CColumnMappingCovariate*>(rd.colmaps[3].get());
  EXPECT_EQ(3, wt->iCol);
  EXPECT_EQ(1, wt->bForward);
  auto* obs = dynamic_cast<CColumnMappingObservation*>(rd.colmaps[4].get());
  EXPECT_EQ(4, obs->iCol);
  EXPECT_EQ((ModelNameCounts{1}), m.covCounts);
  EXPECT_EQ((ModelNameCounts{1, 0, 0}), m.cmtCounts);
  EXPECT_EQ((ModelNameCounts{1}), m.obsCounts);

  // The subject ids are in the run state's table.
  EXPECT_EQ(0, tarvex.LookupSubjectIdString("101"));
  EXPECT_EQ(1, tarvex.LookupSubjectIdString("102"));
  EXPECT_EQ(3, tarvex.nIds);  // the two ids and the sentinel

  // The current row and its time.
  rd.GetCurrentRowData(1);
  EXPECT_EQ(0.5, rd.GetTime());
  EXPECT_EQ("1.25", rd.CurRowText(4));
  // The rows are 0 to 4, so 5 is the first index past the end. The call must leave row 1 current,
  // which the unchanged time 0.5 shows.
  rd.GetCurrentRowData(5);  // out of range: the current row stays
  EXPECT_EQ(0.5, rd.GetTime());
  EXPECT_EQ(0.0, rd.GetSSOff());
}

// A name unknown to the model draws a warning and does not end the run. The whole of stderr is
// compared, so a further warning, for instance about the known CObs, would fail the test too.
TEST(ReadDataFile, UnknownModelNamesDrawWarnings) {
  TempDir dir;
  ModelLists m;
  CReadData rd;
  int clock = 0;
  std::string cols = dir.Write(
      "cols.txt", "id(ID) covr(CRCL = CRCL) dose(Depot = AMT) obs(CObs = DV)");
  std::string data = dir.Write("data.txt", "##ID CRCL AMT DV\n1 90 10 .\n");
  testing::internal::CaptureStderr();
  m.Read(rd, cols, data, 0, clock);
  EXPECT_EQ("Warning: covariate 'CRCL' undefined: covr(CRCL = CRCL) in column definition file '" +
                cols +
                "', line 1 names no covariate of the model (its covariates: WT); its values "
                "are not used.\n"
                "Warning: dosepoint 'Depot' undefined\n",
            testing::internal::GetCapturedStderr());
  // The mapping still finds its column, although the model has no such covariate: CRCL is the
  // second name, index 1.
  EXPECT_EQ(1, static_cast<CColumnMappingCovariate*>(rd.colmaps[1].get())->iCol);
}

TEST(ReadDataFile, ClockTimesAndDates) {
  TempDir dir;
  ModelLists m;
  int clock = 0;
  CReadData rd;
  m.Read(rd, dir.Write("c.txt", "id(ID) date(DATE, dmy) time(TIME)"),
         dir.Write("d.txt",
                   "## ID DATE TIME\n"
                   "1 01.01.1980 08:00\n"
                   "1 02.01.1980 8:30pm\n"
                   "1 01.03.1980 12:00am\n"
                   "1 . .\n"),
         0, clock);
  EXPECT_EQ(1, clock);
  ASSERT_EQ(4, rd.nRow);
  // Days count from 1 January 1980, read as day, month, year: 02.01. is day 1, and 01.03. is 1
  // March, 31 + 29 = 60 days on, 1980 being a leap year.
  const double days[] = {0, 1, 60, -2};  // an unreadable date gives -2
  // Clock times become decimal hours: 8:30pm is 20.5 and 12:00am is 0. The missing time of the
  // last row also gives 0, not M.
  const double hours[] = {8, 20.5, 0, 0};
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ(days[r], Cell(rd, r, 1)) << r;
    EXPECT_EQ(hours[r], Cell(rd, r, 2)) << r;
  }
  rd.GetCurrentRowData(1);
  // The time of a row joins both columns, at 24 hours a day: day 1 at 20.5 hours is 44.5.
  EXPECT_EQ(20.5 + 24.0, rd.GetTime());

  // Decimal times leave the switch alone; a missing time reads as 0.
  CReadData plain;
  // Each read gets its own switch starting at 0, so the 1 set by the first file cannot hide a
  // wrong result here.
  int clock2 = 0;
  m.Read(plain, dir.Write("c2.txt", "id(ID) time(TIME)"),
         dir.Write("d2.txt", "## ID TIME\n1 0.5\n1 NA\n1 1e1\n"), 0, clock2);
  EXPECT_EQ(0, clock2);
  EXPECT_EQ(0.5, Cell(plain, 0, 1));
  EXPECT_EQ(0.0, Cell(plain, 1, 1));
  EXPECT_EQ(10.0, Cell(plain, 2, 1));
  // A date column alone is enough to set the switch.
  CReadData dated;
  int clock3 = 0;
  // The file has a names line and no rows, so the switch can only come from the date statement,
  // not from a cell. It also shows that a dataset without rows is accepted as long as it has
  // names.
  m.Read(dated, dir.Write("c3.txt", "id(ID) date(D)"),
         dir.Write("d3.txt", "## ID D\n"), 0, clock3);
  EXPECT_EQ(1, clock3);
}

TEST(ReadDataFile, BlankSeparatedFileWithoutHeader) {
  ResetSubjectIds();
  TempDir dir;
  ModelLists m;
  int clock = 0;
  CReadData rd;
  // Comment lines and lines of blanks alone make no row. A '#' starts a comment line only as the
  // first character after blanks; in "#3", after other cells, it is ordinary text. Blanks around a
  // comma belong to that one separator, so the last line has three cells, not more.
  m.Read(rd, dir.Write("c.txt", "time(T)"),
         dir.Write("d.txt",
                   "  # a comment before the data\n"
                   "1\t0   \"x\n"
                   "   \t \n"
                   "1 , 2 ,#3\n"),
         0, clock);
  ASSERT_EQ(3, rd.nCol);
  ASSERT_EQ(2, rd.nRow);
  // Without a names line the columns are still counted, from the data, and each gets an empty
  // name. The statement time(T) therefore finds nothing, and its column index stays -1.
  EXPECT_EQ((std::vector<std::string>{"", "", ""}), rd.colNames);
  const std::vector<std::string> cells{"1", "0", "\"x", "1", "2", "#3"};
  ASSERT_EQ(cells.size(), rd.cellText.size());
  for (size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(cells[i], rd.cellText[i]) << "cell " << i;
  EXPECT_EQ(-1, rd.iTimeCol);  // no named column can be found
  EXPECT_EQ(M, Cell(rd, 1, 2));
  EXPECT_EQ(-1, rd.iIdCol[4]);
  EXPECT_EQ(0, tarvex.LookupSubjectIdString(""));  // the empty id, first
}

TEST(ReadDataFile, CommaSeparatedFileWithQuotesAndCategories) {
  ResetSubjectIds();
  TempDir dir;
  ModelLists m;
  int clock = 0;
  CReadData rd;
  // The quotes do different work in the two files: in the definitions they hold together a column
  // name with a blank, in the data they keep commas inside a cell and a doubled quote stands for
  // one.
  m.Read(rd,
         dir.Write("c.txt",
                   "id(\"Subject ID\") covr(WT = SEX (\"MALE\" = 0, female = 1,"
                   " \"male\" = 2)) obs(CObs = DV (NOTE = \"\") (\"BQL\" = -1))"),
         dir.Write("d.txt",
                   "##Subject ID, NAME ,SEX,DV,NOTE\n"
                   "\"A, 1\",\"Smith, J\",male,\"1,250\",\"say \"\"hi\"\"\"\n"
                   "\"A, 1\",x,Female,bql,\n"
                   "\"A, 2\",,,NA,\n"
                   "\"A, 2\",,1,.,n\n"),
         1, clock);
  ASSERT_EQ(5, rd.nCol);
  ASSERT_EQ(4, rd.nRow);
  EXPECT_EQ("NAME", rd.colNames[1]);
  EXPECT_EQ("Smith, J", rd.cellText[1]);
  EXPECT_EQ("say \"hi\"", rd.cellText[4]);
  // Index 9 is row 1, column 4: the comma at the end of that line encloses an empty last cell,
  // which keeps the row at five cells.
  EXPECT_EQ("", rd.cellText[9]);
  // Category names, compared without regard to case, the last pair first.
  const double sex[] = {2, 1, M, 1};
  // The comma in "1,250" is taken as a thousands separator, giving 1250; "bql" matches the pair
  // "BQL" = -1.
  const double dv[] = {1250, -1, M, M};
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ(sex[r], Cell(rd, r, 2)) << r;
    EXPECT_EQ(dv[r], Cell(rd, r, 3)) << r;
  }
  EXPECT_EQ(0, rd.iIdCol[4]);
  EXPECT_EQ(0, tarvex.LookupSubjectIdString("A, 1"));
  EXPECT_EQ(1, tarvex.LookupSubjectIdString("A, 2"));
}

TEST(ReadDataFile, IdLevelsUnitsAndSpecialColumns) {
  TempDir dir;
  ModelLists m;
  int clock = 0;
  CReadData rd;
  testing::internal::CaptureStderr();
  m.Read(rd,
         dir.Write("c.txt",
                   "id(A, B) reset(R, c(1, 3)) carry(R2) sscol(S) ssoffcol(O)"
                   " iicol(I) addlcol(N) mdv(MDV)"),
         dir.Write("d.txt",
                   "## A B R S O I N MDV R2 X X\n"
                   "#@ a b\n"
                   "1 2 3 4 . 6 7 8 9 10 11\n"),
         0, clock);
  // A name of two columns that no statement reads is warned about (one
  // that a statement reads is refused: RepeatedColumnNamesTest.cpp).
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "names column 'X' twice in its names line (line 1), as columns 10 and 11"),
            std::string::npos);
  EXPECT_EQ((std::vector<int>{-1, -1, -1, 0, 1}),
            std::vector<int>(rd.iIdCol, rd.iIdCol + 5));
  EXPECT_EQ(2, rd.iResetCol);
  // The c(1, 3) of the reset statement gives the two ends of a range of values, kept as low and
  // high.
  EXPECT_EQ(1.0, rd.dResetLow);
  EXPECT_EQ(3.0, rd.dResetHigh);
  EXPECT_EQ(3, rd.iSSCol);
  EXPECT_EQ(4, rd.iSSOffCol);
  EXPECT_EQ(5, rd.iIICol);
  EXPECT_EQ(6, rd.iADDLCol);
  EXPECT_EQ(7, rd.iMDVCol);
  EXPECT_EQ(8, static_cast<CColumnMappingCarry*>(rd.colmaps[2].get())->iCol);
  // Of two columns of one name, the lookup finds the later.
  EXPECT_EQ(10, rd.ColNameIndex("X", 1));
  // There is one unit for each of the eleven columns; the units line gives only two, and the rest
  // stay empty.
  std::vector<std::string> units(11);
  units[0] = "a";  // units separated by blanks alone
  units[1] = "b";
  EXPECT_EQ(units, rd.colUnits);
  // The offset cell of this row is '.', a missing value, yet the getter must return 0 rather than
  // the missing-value constant.
  rd.GetCurrentRowData(0);
  EXPECT_EQ(0.0, rd.GetSSOff());  // a missing offset counts 0
  EXPECT_EQ(0.0, rd.GetTime());   // no time column
}

TEST(ReadDataFile, LongLinesAndCellsAreReadWhole) {
  TempDir dir;
  ModelLists m;
  int clock = 0;
  CReadData rd;
  // At 70000 characters the cell is longer than 64 KiB, so a line buffer of that size would cut
  // it. The row after it is checked as well, since the rest of a cut line would turn up there.
  std::string cell(70000, 'x');
  m.Read(rd, dir.Write("c.txt", "time(T)"),
         dir.Write("d.txt", "## T NOTE\n1 " + cell + "\n2 y\n"), 0, clock);
  ASSERT_EQ(2, rd.nRow);
  EXPECT_EQ(cell, rd.cellText[1]);
  EXPECT_EQ(2.0, Cell(rd, 1, 0));
}

// A data file whose size is not known before it is read (a pipe) is read
// whole: its text outgrows the first room many times over, and every cell
// and value equals those of the same text in an ordinary file.
TEST(ReadDataFile, PipeOfUnknownSizeReadsAsTheFile) {
  TempDir dir;
  std::string text = "## ID T X\n";
  // Ten rows to an id make 2000 ids. Each seventh value is '.', and the others are multiples of
  // 0.25, which six decimals write exactly, so they can be compared for equality. The lines end in
  // CR LF, which must not spoil the last cell.
  for (int i = 0; i < 20000; ++i)
    text += std::to_string(i / 10) + " " + std::to_string(i % 10) + " " +
            (i % 7 ? std::to_string(i * 0.25) : std::string(".")) + "\r\n";
  const std::string cols = dir.Write("c.txt", "id(ID)\ntime(T)");
  const std::string fifo = dir.Path("pipe");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Opening a pipe waits until its other end is opened too, so the writer needs a thread of its
  // own; writing and reading in one thread would hang.
  std::thread writer([&] {
    if (FILE* f = std::fopen(fifo.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  });
  ModelLists m;
  int clock = 0;
  ResetSubjectIds();
  CReadData piped;
  m.Read(piped, cols, fifo, 0, clock);
  // The join must follow the read: before it, the writer would still be waiting for a reader.
  writer.join();
  // The second read must start from the same id table as the first, not from one already filled
  // with these ids.
  ResetSubjectIds();
  CReadData file;
  m.Read(file, cols, dir.Write("d.txt", text), 0, clock);
  ASSERT_EQ(20000, file.nRow);
  ASSERT_EQ(file.nRow, piped.nRow);
  ASSERT_EQ(file.cellText.size(), piped.cellText.size());
  for (size_t i = 0; i < file.cellText.size(); ++i) {
    ASSERT_EQ(file.cellText[i], piped.cellText[i]) << "cell " << i;
    ASSERT_EQ(file.data[i], piped.data[i]) << "cell " << i;
  }
  // The first cell of the last row: 19999 / 10 is 1999. Rows 7 and 19999 are both multiples of 7,
  // so their values are missing.
  EXPECT_EQ("1999", piped.cellText[3 * 19999]);
  EXPECT_EQ(M, Cell(piped, 7, 2));
  EXPECT_EQ(M, Cell(piped, 19999, 2));
  EXPECT_EQ(19998 * 0.25, Cell(piped, 19998, 2));
}

// ---- errors that end the run ----

std::string ReadAndDie(const std::string& cols, const std::string& data,
                       int bCSV, int kind) {
  // The objects are made here, inside the statement that EXPECT_EXIT runs, so the fatal end
  // happens in the child process and leaves the test's own state alone.
  ModelLists m;
  CReadData rd;
  int clock = 0;
  m.Read(rd, cols, data, bCSV, clock, kind);
  // Reached only if the read did not end the run; EXPECT_EXIT then fails, because the process did
  // not exit.
  return "returned";
}

TEST(ReadDataFileDeath, ErrorsNameTheFileAndEndTheRun) {
  TempDir dir;
  const std::string cols = dir.Write("c.txt", "id(ID) time(T)");
  const std::string missing = dir.Path("missing.txt");
  const std::string rows = dir.Write(
      "rows.txt", "## ID T X\n1 0 1\n# comment\n\n1 1 1\n1 2\n");
  // Cells beyond the names that hold nothing are dropped (commas at the end
  // of a line); one that holds text would be lost.
  const std::string csvRows = dir.Write("csv.txt", "##ID,T\n1,0,\n1,1,x\n");
  const std::string empty = dir.Write("empty.txt", "# only a comment\n\n");
  std::string wide = "##";
  // The names C0 to C400 make 401 columns, one more than the limit.
  for (int i = 0; i < 401; i++) wide += " C" + std::to_string(i);
  const std::string wideFile = dir.Write("wide.txt", wide + "\n");
  const std::string covCols = dir.Write("cc.txt", "id(ID) covr(WT = WEIGHT)");
  // WT is mapped to a column that exists, so that the missing CONC is the only error left to
  // report.
  const std::string obsCols =
      dir.Write("oc.txt", "id(ID) covr(WT = ID) obs(CObs = CONC)");
  const std::string oneRow = dir.Write("one.txt", "## ID\n1\n");
  const std::string lateNames =
      dir.Write("late.txt", "## ID T\n1 0\n## ID T X\n1 1 1\n");
  const std::string E = datatest::ErrorExitLine();

  // The kind of dataset shows in the text of the row-length errors: 2 is named the dosing panel
  // and 4 the parameters panel.
  const struct {
    std::string cols, data;
    int csv, kind;
    std::string stderrText;
  } cases[] = {
      {cols, missing, 0, 1, "Error: Cannot open data file '" + missing + "'\n"},
      {cols, "", 0, 1, "Error: Cannot open data file ''\n"},
      {cols, dir.path(), 0, 1,
       "Error: Cannot open data file '" + dir.path() + "'\n"},
      {cols, rows, 0, 2,
       "Error: File mapped to dosing panel: row 3 has 2 items.  It should "
       "have 3.\n  in data file '" + rows + "', line 6\n  its cells: '1', '2'\n"
       "  its names line, line 1, reads as 3 columns, 'ID', 'T', 'X'\n"},
      {cols, csvRows, 1, 4,
       "Error: File mapped to parameters panel: row 2 has 3 items.  It should "
       "have 2.\n  in data file '" + csvRows + "', line 3\n  its cells: '1', '1', 'x'\n"
       "  its names line, line 1, reads as 2 columns, 'ID', 'T'\n"},
      {cols, empty, 0, 1,
       "Error: Data file '" + empty +
           "' has neither a column-name line nor a data row.\n"},
      {cols, wideFile, 0, 1,
       "Error: Data file '" + wideFile +
           "' has 401 columns; at most 400 are supported.\n"},
      {covCols, oneRow, 0, 1,
       "Error: Covariate WT is not mapped to an existing column.\n"
       "  data file '" + oneRow + "' has no column 'WEIGHT'\n"
       "  its names line, line 1, reads as 1 column, 'ID'\n"},
      {cols, lateNames, 0, 1,
       "Error: Data file '" + lateNames +
           "' has a column-name line after its first data row, at line 3.\n"},
      {obsCols, oneRow, 0, 1,
       "Error: Observation CObs is not mapped to an existing column.\n"
       "  data file '" + oneRow + "' has no column 'CONC'\n"
       "  its names line, line 1, reads as 1 column, 'ID'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stderrText);
    // Eq compares the whole of stderr, so a case fails on an extra warning or a second message as
    // well as on a wrong one.
    EXPECT_EXIT(ReadAndDie(c.cols, c.data, c.csv, c.kind),
                ::testing::ExitedWithCode(1),
                ::testing::Eq(c.stderrText + E));
  }
}

}  // namespace
