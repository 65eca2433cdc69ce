// The executable with /opcodes writes the listings of both streams; a data
// check that fails ends it with status 1 and its message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/data/DataTestUtil.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// Runs the executable in the directory; returns its exit status.
int RunTarvex(const datatest::TempDir& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.path() + "' && '" TARVEX_EXE "' " +
                          args + " > out.txt 2> err.txt < /dev/null";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OpcodesCommand, WritesBothListings) {
  datatest::TempDir dir;
  dir.Write("cols.txt", "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = DV)\n");
  dir.Write("data.txt", "## ID, TIME, AMT, WT, DV\n1, 0, 100, 70, .\n1, 2, ., 70, 5\n");
  // The listings take their names once the run gets past its start.
  EXPECT_EQ(RunTarvex(dir, "/opcodes /m 6 /n 0 cols.txt data.txt"), 0);
  // The second stream also receives every covariate setting record (FCOVR),
  // the first only those after which the value changes.
  const std::string start =
      "ID1 -1 \nID2 -1 \nID3 -1 \nID4 -1 \nID5 0 \n"
      "CLR_RESET CLR NUM 70 COVR WT \nINIT1 \nNUM 0 DT \n";
  const std::string dose = "CLR NUM 100 BOLUS1 Aa \nENDROW \nNUM 2 DT \n";
  const std::string end = "STRTOBS CLR NUM 5 OBS CObs ENDOBS \nENDROW \n\n";
  EXPECT_EQ(ReadFile(dir.Path("OpCodes.txt")), start + dose + end);
  EXPECT_EQ(ReadFile(dir.Path("OpCodes2.txt")),
            start + "CLR NUM 70 NUM 2 NUM 70 FCOVR WT \n" + dose +
                "CLR NUM 70 NUM 0 NUM 70 FCOVR WT \n" + end);
}

TEST(OpcodesCommand, NextTimeCheckEndsWithStatusOne) {
  datatest::TempDir dir;
  dir.Write("cols.txt", "id(ID)\ntime(TIME)\nfcovr(WT = WT)\n");
  dir.Write("data.txt", "## ID, TIME, WT\n1, 0, 70\n1, 10, 70\n1, 5, 72\n");
  EXPECT_EQ(RunTarvex(dir, "/opcodes cols.txt data.txt"), 1);
  EXPECT_EQ(ReadFile(dir.Path("err.txt")),
            "Error: Next time 5 is less than current time 10. (Was reset "
            "intended?)\n  subject \"1\": data file 'data.txt', line 4 (time 5) comes "
            "after line 3 (time 10)\n  (rows out of time order within a subject: "
            "/sort sorts each subject's rows by time)\n"
            "TarvexErrorExit: close files and exit(1)\n");
  // The run ended before the listings.
  EXPECT_EQ(ReadFile(dir.Path("OpCodes.txt")), "");
}

}  // namespace
