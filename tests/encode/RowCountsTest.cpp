// The numbers of a data row that say how often a block runs: an ADDL cell
// (of addl() or of addlcol()) and the cells a block of ss() or addl() reads.
// Each is a whole number as written, or the run is refused naming the file,
// the line and the column; 0 stays "none", an empty ADDL cell "no row".
#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;
using ::testing::ExitedWithCode;

namespace {

const char kAddl[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\naddl(ADDL, 12 dt 10 bolus(Aa))\n";
const char kAddlCol[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\naddlcol(ADDL)\niicol(II)\n";

std::string Row(const char* addl) {
  return std::string("## ID, TIME, AMT, ADDL, II\n1, 0, 10, ") + addl + ", 12\n";
}

TEST(RowCounts, AdditionalDoseCellsAreWholeNumbersOrRefused) {
  const struct {
    const char* cell;
    const char* problem;  // "" where the cell is read
  } cases[] = {
      {"3", ""},
      {"0", ""},  // no additional dose
      {".", ""},  // empty: the row gives none
      {"2.7", "the additional-dose count 2.7 is not a whole number and would give 3"},
      {"1.5", "the additional-dose count 1.5 is not a whole number and would give 2"},
      {"-1", "the additional-dose count -1 is negative and would give no dose"},
      {"1e8", "the additional-dose count 100000000 is more than 10000000"},
  };
  for (const char* cols : {kAddl, kAddlCol}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(cols) + c.cell);
      if (!*c.problem) {
        InputRun run(Main(cols, Row(c.cell)));
        const bool doses = std::string(c.cell) == "3";
        EXPECT_EQ(Count(run.Listing1(), "ADDL"), doses ? 1u : 0u) << run.Listing1();
        continue;
      }
      datatest::TempDir dir;
      EXPECT_EXIT({ InputRun run(Main(cols, Row(c.cell)), &dir); }, ExitedWithCode(1),
                  std::string("Error: Data file '.*data1\\.txt', line 2, column ADDL: ") +
                      c.problem + "; a count is a whole number of further doses, 0 for none\\.");
    }
  }
}

// A block reads the row's cells by their column names: an empty one, and a
// count of rp that is no whole number, would run the block otherwise than
// the cell says (once for an empty count, twice for 1.5).
TEST(RowCounts, CellsABlockReadsAreTakenWholeOrRefused) {
  const char* cols =
      "id(ID)\ntime(TIME)\nss(SS, AMT bolus(Aa) (II dt) N rp)\n";
  const struct {
    const char* row;     // AMT, SS, II, N
    const char* column;  // the cell refused ("" where the row is read)
    const char* problem;
  } cases[] = {
      {"100, 1, 6, 2", "", ""},
      {"100, 1, 6, 0", "", ""},  // a row's count may be 0
      {"100, 0, ., .", "", ""},  // no steady state on the row: nothing read
      {"., 1, 6, 2", "AMT", "the ss\\(\\) statement's block reads AMT, which is empty on this row"},
      {"100, 1, 6, .", "N", "the ss\\(\\) statement's block reads N, which is empty on this row"},
      {"100, 1, 6, 1.5", "N",
       "The count N of rp in the ss\\(\\) statement is 1.5, not a whole number of at least 0 "
       "\\(it would run its block 2 times\\), the value of N on this row"},
      {"100, 1, -6, 2", "II",
       "The time step II of dt in the ss\\(\\) statement is -6, which goes back in time, the "
       "value of II on this row"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string data = std::string("## ID, TIME, AMT, SS, II, N\n1, 0, ") + c.row + "\n";
    if (!*c.column) {
      InputRun run(Main(cols, data));
      const bool steady = std::string(c.row).find(", 1,") != std::string::npos;
      EXPECT_EQ(Count(run.Listing1(), "SSEND"), steady ? 1u : 0u) << run.Listing1();
      continue;
    }
    datatest::TempDir dir;
    EXPECT_EXIT({ InputRun run(Main(cols, data), &dir); }, ExitedWithCode(1),
                std::string("Error: Data file '.*data1\\.txt', line 2, column ") + c.column +
                    ": " + c.problem);
  }
}

}  // namespace
