// The built executable: exit statuses, the usage text on the standard output
// and the messages of a command line that cannot be run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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

// The usage text is the answer to a help request: on the standard output,
// so that "TARVEX7 /? | less" pages it.
TEST(Executable, UsageOnNoArgumentOrHelpRequestExitsZero) {
  TempDir dir;
  for (const char* args : {"", "'/?'", "/help", "/m 4 -?"}) {
    ExeRun r = RunExe(dir, args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.err, "") << args;
    EXPECT_EQ(r.out.rfind(kUsageStart, 0), 0u) << args;
    EXPECT_NE(r.out.find("/oldstyleforwardcovariates"), std::string::npos);
  }
}

TEST(Executable, CommandLineErrorsExitOneWithTheirMessage) {
  TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"/foo c.txt d.txt", "Error: Unrecognized option /foo\n"},
      {"/n 5 -FOO c.txt d.txt", "Error: Unrecognized option -FOO\n"},
      {"/m", "Error: Expected method number\n"},
      {"/ximpsampdof", "Error: Importance sampling control (-3 to 30)\n"},
      {"/d1 c.txt", "Error: Expected column definitions file and data file\n"},
      {"c.txt", "Error: Expected data file after c.txt\n"},
      {"/pstrat '[SEX'", "Error: pstrat syntax error, in /pstrat \"[SEX\"\n"},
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
// With one observation of 1e23 (subject 1 at 0.5 h) and the limit of 300,
// subject 1's proposals chase random effects whose integrations need more
// evaluations; they are refused and the five passes run, but the run ends,
// naming subject 1, at the final estimates, where the residuals are
// computed, before the report. A run that ends so leaves none of its
// results, the passes' files among them (they take their names with the
// report). The Runge-Kutta-Verner solver is asked for (/o 3): as the
// program's own choice it would hand the stiff stretches on to LSODA.
TEST(Executable, FailedIntegrationRefusesTheProposalOrEndsTheRunNamingSubjectAndSolver) {
  const std::string example = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  const std::string line = "1, 0.5, ., 72.8, 7.3437\n";
  std::string huge = ReadAll(example + "data.csv");
  const size_t at = huge.find(line);
  ASSERT_NE(at, std::string::npos);
  huge.replace(at, line.size(), "1, 0.5, ., 72.8, 1e23\n");
  const struct {
    const char* limit;
    bool hugeObservation;
    bool ends;
  } cases[] = {{"300", false, false}, {"30", false, true}, {"300", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.limit) + (c.hugeObservation ? ", observation of 1e23" : ""));
    TempDir dir;
    dir.Write("huge.csv", huge);
    const std::string data = c.hugeObservation ? "huge.csv" : "'" + example + "data.csv'";
    ExeRun r = RunExe(dir, std::string("/m 100 /o 3 /nmxstep ") + c.limit + " '" + example +
                               "cols.txt' " + data + " out.txt");
    EXPECT_EQ(r.status, c.ends ? 1 : 0) << r.err;
    EXPECT_NE(ReadAll(dir.path() + "/fort.27").find("Computation stopped in DVERK"),
              std::string::npos);
    EXPECT_EQ(std::ifstream(dir.path() + "/EtaStacked004.csv").good(), !c.ends);
    EXPECT_EQ(std::ifstream(dir.path() + "/out.txt").good(), !c.ends);
    if (!c.ends) continue;
    EXPECT_NE(r.err.find("Error: Model Exception: Subject \"1\": Error: ODE integration "
                         "failed: solver DVERK returned code -1 at time "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("TarvexErrorExit: close files and exit(1)"), std::string::npos);
  }
}

// An engine that cannot go on says why where its last message sends the
// user: /xnorderagq 100 on the bundled model's 4 random effects asks for a
// quadrature grid of 100^4 points per subject, more than the engine takes.
// The reason is on the standard error stream, named with the option and the
// node count that fits (56^4 = 9834496), and in the engine log, which held
// only its header while the reason went to the console alone.
TEST(Executable, EngineThatCannotGoOnSaysWhyInTheLogItPointsAt) {
  const std::string example = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  TempDir dir;
  ExeRun r = RunExe(dir, "/m 5 /xnorderagq 100 '" + example + "cols.txt' '" + example +
                             "data.csv' out.txt");
  EXPECT_EQ(r.status, 1);
  const std::string reason =
      "adaptive quadrature with /xnorderagq 100 and 4 random effects would integrate each "
      "subject's likelihood over 100^4 = 100000000 points, more than the largest grid it "
      "takes (10000000 points); /xnorderagq 56 takes 9834496.";
  EXPECT_EQ(r.err, "Error: " + reason +
                       "\nError: Model Exception: The numerical engine cannot go on (see the "
                       "engine log for details)\nTarvexErrorExit: close files and exit(1)\n");
  const std::string log = ReadAll(dir.path() + "/tarvex7engine.log");
  EXPECT_NE(log.find(" Fatal error:\n " + reason + "\n"), std::string::npos) << log;
  EXPECT_FALSE(std::ifstream(dir.path() + "/out.txt").good());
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

namespace {

std::set<std::string> FolderNames(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

// A command line the run cannot carry out as written ends before anything is
// written: status 1, the first line of the standard error stream names the
// word or the file, and the folder holds only what it held (and the two
// files of the captured streams). The data are the bundled example's, so a
// run that went on would write its results here.
TEST(Executable, RefusedCommandLinesWriteNothing) {
  const std::string example = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  const std::string synopsis =
      "TARVEX7 [flags] coldefs_file data_file [output_file [splus_output_file]]";
  const struct {
    const char* args;
    std::string firstLine;
  } cases[] = {
      {"cols.txt data.csv out.txt -n 0",
       "Error: option '-n' after the file names; options go before them: " + synopsis},
      {"cols.txt data.csv -xstderr 1",
       "Error: option '-xstderr' after the file names; options go before them: " + synopsis},
      {"cols.txt data.csv out.txt dmp.txt extra.txt",
       "Error: unexpected word 'extra.txt' after the file names: " + synopsis +
           "; options go before the file names"},
      {"/n 0 /fixef missing.csv cols.txt data.csv out.txt",
       "Error: Cannot read the /fixef file 'missing.csv': No such file or directory"},
      {"/n 0 /fixef folder cols.txt data.csv out.txt",
       "Error: Cannot read the /fixef file 'folder': Is a directory"},
      {"/predn 2 /fixef missing.csv cols.txt data.csv",
       "Error: Cannot read the /fixef file 'missing.csv': No such file or directory"},
      {"/test /fixef missing.csv cols.txt data.csv",
       "Error: Cannot read the /fixef file 'missing.csv': No such file or directory"},
      {"@missing.flags cols.txt data.csv out.txt",
       "Error: Cannot read the flag file 'missing.flags': No such file or directory"},
      {"/n 0 @folder cols.txt data.csv out.txt",
       "Error: Cannot read the flag file 'folder': Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    dir.Write("cols.txt", ReadAll(example + "cols.txt"));
    dir.Write("data.csv", ReadAll(example + "data.csv"));
    std::filesystem::create_directory(dir.path() + "/folder");
    std::set<std::string> before = FolderNames(dir.path());
    const ExeRun r = RunExe(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine) << r.err;
    EXPECT_EQ(r.out, "");
    before.insert({"stdout.txt", "stderr.txt"});
    EXPECT_EQ(FolderNames(dir.path()), before);
  }
}
