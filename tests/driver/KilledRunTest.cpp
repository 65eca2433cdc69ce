// A simulation and a predictive check killed while they write their
// results: the results of the run before stay whole under their names, never
// a mix of two runs, and a run ended by SIGHUP, SIGINT, SIGQUIT or SIGTERM
// leaves no temporary file and ends with status 128 + the signal number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"

namespace {

using testtext::ReadAll;

// The hidden names of the directory (the temporary files beside results).
std::vector<std::string> HiddenFiles(const datatest::TempDir& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : dir.Names())
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

// Starts TARVEX7 in the directory with the words of arguments; its output
// streams go to stdout.txt and stderr.txt.
pid_t Start(const datatest::TempDir& dir, const std::string& arguments) {
  std::vector<std::string> words{TARVEX_EXE};
  std::istringstream in(arguments);
  for (std::string w; in >> w;) words.push_back(w);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(125);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // The signals at their defaults, whatever the test runner set.
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(s, SIG_DFL);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(126);
  }
  return pid;
}

// Whether a temporary file beside `result` exists and holds something:
// the run is writing the result.
bool Writing(const datatest::TempDir& dir, const std::string& result) {
  for (const std::string& name : HiddenFiles(dir)) {
    struct stat st;
    if (name.rfind("." + result + ".", 0) == 0 && stat(dir.Path(name).c_str(), &st) == 0 &&
        st.st_size > 0)
      return true;
  }
  return false;
}

TEST(KilledRun, TheResultsOfTheRunBeforeStayWhole) {
  const std::string source = TARVEX_SOURCE_DIR "/examples/";
  const std::string earlier = "the result of an earlier run\n";
  const std::vector<std::string> predCheckFiles = {
      "dat2.txt",           "predcheck0.csv",     "predcheck1.csv",    "predcheck2.csv",
      "predcheck0_cat.csv", "predcheck1_cat.csv", "predcheck2_cat.csv", "predcheck_bql.csv"};
  std::vector<std::string> withTable = predCheckFiles;
  withTable.push_back("sim.csv");
  const std::string table = "simtbl(file=\"sim.csv\", time(seq(0, 24, 0.001)), C)\n";
  struct Case {
    std::string arguments;
    std::string watched;  // written while the run goes on
    std::vector<std::string> results;
    int signal;
    std::string statements = "";  // added to the column definitions
  } cases[] = {
      // Far more grid points and replicates than can be written before the
      // kill: each run would take minutes.
      {"/simn 100000 /simmax 72 /simvar C cols.txt data.csv", "dat3.txt", {"dat3.txt"}, SIGTERM},
      {"/simn 100000 /simmax 72 /simvar C cols.txt data.csv", "dat3.txt", {"dat3.txt"}, SIGINT},
      {"/simn 100000 /simmax 72 /simvar C cols.txt data.csv", "dat3.txt", {"dat3.txt"}, SIGKILL},
      // A closed terminal, and Ctrl-\.
      {"/simn 100000 /simmax 72 /simvar C cols.txt data.csv", "dat3.txt", {"dat3.txt"}, SIGHUP},
      {"/simn 100000 /simmax 72 /simvar C cols.txt data.csv", "dat3.txt", {"dat3.txt"}, SIGQUIT},
      // One stratum per subject, its lines flushed after each.
      {"/predn 400 /predname CObs; /pstrat WT cols.txt data.csv", "predcheck0.csv",
       predCheckFiles, SIGTERM},
      {"/predn 400 /predname CObs; /pstrat WT cols.txt data.csv", "predcheck0.csv",
       predCheckFiles, SIGKILL},
      // Killed while the simulation tables are written, after the eight
      // files are complete: none of the nine replaces its earlier file.
      {"/predn 50 /predname CObs; cols.txt data.csv", "sim.csv", withTable, SIGKILL, table},
      {"/predn 50 /predname CObs; cols.txt data.csv", "sim.csv", withTable, SIGTERM, table},
      // A simulation's output is complete before its tables are written.
      {"/simn 4 /simmax 24 /simvar C cols.txt data.csv", "sim.csv", {"dat3.txt", "sim.csv"},
       SIGKILL,
       "simtbl(file=\"sim.csv\", time(seq(0, 99, 0.001), seq(99, 198, 0.001), "
       "seq(198, 297, 0.001)), C)\n"},
  };
  for (const Case& c : cases) {
    datatest::TempDir dir;
    dir.Write("cols.txt", ReadAll(source + "cols.txt") + c.statements);
    dir.Write("data.csv", ReadAll(source + "data.csv"));
    for (const std::string& result : c.results) dir.Write(result, earlier);
    const pid_t pid = Start(dir, c.arguments);
    ASSERT_GT(pid, 0);
    // The limit only guards against a run that never writes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool writing = false;
    int status = 0;
    pid_t ended = 0;
    while (!(writing = Writing(dir, c.watched)) && std::chrono::steady_clock::now() < limit &&
           (ended = waitpid(pid, &status, WNOHANG)) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!writing) {
      if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      ADD_FAILURE() << "never wrote: " << c.arguments << "\n" << ReadAll(dir.Path("stderr.txt"));
      continue;
    }
    kill(pid, c.signal);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    for (const std::string& result : c.results)
      EXPECT_TRUE(ReadAll(dir.Path(result)) == earlier)
          << c.arguments << ": " << result << " was replaced";
    if (c.signal == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status)) << c.arguments << " " << c.signal << " " << status;
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + c.signal) << c.arguments;
      EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>()) << c.arguments;
    }
  }
}

}  // namespace
