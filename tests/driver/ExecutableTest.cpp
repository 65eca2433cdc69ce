// The built executable: exit statuses, the usage text on the standard error
// stream and the messages of a command line that cannot be run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "CommandLineTestSupport.h"

namespace {

struct ExeRun {
  int status;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs TARVEX7 with the arguments (a shell-quoted text) in the directory.
ExeRun RunExe(const TempDir& dir, const std::string& arguments) {
  std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' " +
                        arguments + " >stdout.txt 2>stderr.txt";
  int raw = std::system(command.c_str());
  ExeRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadAll(dir.path() + "/stdout.txt");
  r.err = ReadAll(dir.path() + "/stderr.txt");
  return r;
}

const char kUsageStart[] =
    "Usage: TARVEX7 [flags] coldefs_file data_file [output_file "
    "[splus_output_file]]\n";

}  // namespace

TEST(Executable, UsageOnNoArgumentOrHelpRequestExitsZero) {
  TempDir dir;
  for (const char* args : {"", "'/?'", "/help", "/m 4 -?"}) {
    ExeRun r = RunExe(dir, args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err.rfind(kUsageStart, 0), 0u) << args;
    EXPECT_NE(r.err.find("/oldstyleforwardcovariates"), std::string::npos);
  }
}

TEST(Executable, CommandLineErrorsExitOneWithTheirMessage) {
  TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"/foo c.txt d.txt", "Unrecognized option /foo\n"},
      {"/n 5 -FOO c.txt d.txt", "Unrecognized option -FOO\n"},
      {"/m", "Expected method number\n"},
      {"/d1 c.txt", "Expected column definitions file and data file\n"},
      {"/pstrat '[SEX'", "pstrat syntax error\n"},
  };
  for (const auto& c : cases) {
    ExeRun r = RunExe(dir, c.first);
    EXPECT_EQ(r.status, 1) << c.first;
    EXPECT_EQ(r.err, c.second) << c.first;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Executable, TestModeReadsNoDataAndAnnouncesItself) {
  TempDir dir;
  dir.Write("fort.27", "old\n");
  // The positional files do not exist: test mode never reads them.
  ExeRun r = RunExe(dir, "/test a b");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "TestMode:\n");
  EXPECT_EQ(r.err.find("Model Exception"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("something went wrong"), std::string::npos) << r.err;
  std::ifstream old(dir.path() + "/fort.27");
  EXPECT_FALSE(old.good());
}

// A proposal of the built-in sampler where a subject's integration cannot
// be completed is refused: the state the solver was left in is never used.
// With a step limit of 300 evaluations some proposals fail (fort.27 keeps
// the solver's reports) and the sampler runs on to its result files; with
// 30 none of subject 1's proposals can be evaluated and the run ends with
// status 1 and a message naming the subject and the solver with its code.
TEST(Executable, FailedIntegrationRefusesTheProposalOrEndsTheRunNamingSubjectAndSolver) {
  const std::string example = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  const std::string files = " '" + example + "cols.txt' '" + example + "data.csv' out.txt";
  const struct {
    const char* limit;
    bool ends;
  } cases[] = {{"300", false}, {"30", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    TempDir dir;
    ExeRun r = RunExe(dir, std::string("/m 100 /nmxstep ") + c.limit + files);
    EXPECT_EQ(r.status, c.ends ? 1 : 0) << r.err;
    EXPECT_NE(ReadAll(dir.path() + "/fort.27").find("Computation stopped in DVERK"),
              std::string::npos);
    EXPECT_EQ(std::ifstream(dir.path() + "/EtaStacked004.csv").good(), !c.ends);
    if (!c.ends) continue;
    EXPECT_NE(r.err.find("Error: Model Exception: Subject \"1\": Error: ODE integration "
                         "failed: solver DVERK returned code -1 at time "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("TarvexErrorExit: close files and exit(1)"), std::string::npos);
  }
}

// One observation of 1e23 in the bundled example (subject 1 at 0.5 h): the
// sampler's proposals for subject 1 chase it to random effects whose
// integrations cannot be completed; those proposals are refused (fort.27
// keeps the solver's reports), the chain stays, and the run ends with its
// result files, every random effect finite, and status 0. A step limit of
// 300 evaluations makes such proposals fail fast.
TEST(Executable, HugeObservationLeavesTheSamplerItsResults) {
  const std::string example = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  const std::string line = "1, 0.5, ., 72.8, 7.3437\n";
  std::string data = ReadAll(example + "data.csv");
  const size_t at = data.find(line);
  ASSERT_NE(at, std::string::npos);
  TempDir dir;
  dir.Write("huge.csv", data.replace(at, line.size(), "1, 0.5, ., 72.8, 1e23\n"));
  ExeRun r = RunExe(dir, "/m 100 /nmxstep 300 '" + example + "cols.txt' huge.csv out.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  EXPECT_NE(ReadAll(dir.path() + "/fort.27").find("Computation stopped in DVERK"),
            std::string::npos);
  for (int pass = 0; pass < 5; ++pass) {
    const std::string name = "/EtaStacked00" + std::to_string(pass) + ".csv";
    std::istringstream rows(ReadAll(dir.path() + name));
    std::string row;
    int count = 0;
    while (std::getline(rows, row)) {
      const size_t comma = row.find(',');
      ASSERT_NE(comma, std::string::npos) << name << ": " << row;
      const double eta = std::strtod(row.c_str() + comma + 1, nullptr);
      EXPECT_TRUE(std::isfinite(eta)) << name << ": " << row;
      ++count;
    }
    EXPECT_EQ(count, 120) << name;  // 30 subjects, 4 random effects each
  }
  EXPECT_NE(ReadAll(dir.path() + "/out.txt").find("\t1e+23\t"), std::string::npos);
}

// Data with no row, or no observation, leave nothing to fit: the run ends
// with status 1 and a message naming the data file, whatever the line ends.
TEST(Executable, DataWithoutObservationsAreRefused) {
  const char* cases[] = {
      "## ID, TIME, AMT, WT, CONC\n#@ , h, mg, kg, mg/L\n",
      "## ID, TIME, AMT, WT, CONC\r#@ , h, mg, kg, mg/L\r",
      "## ID, TIME, AMT, WT, CONC\r\n1, 0, 100, 70, .\r\n",
  };
  for (const char* data : cases) {
    SCOPED_TRACE(data);
    TempDir dir;
    dir.Write("cols.txt",
              "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\n"
              "obs(CObs = CONC)\n");
    dir.Write("data.csv", data);
    ExeRun r = RunExe(dir, "cols.txt data.csv out.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: No observation to fit in data file "
                         "'data.csv'"),
              std::string::npos)
        << r.err;
  }
}
