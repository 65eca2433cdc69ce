// A simulation and a predictive check killed while they write their
// results: the results of the run before stay whole under their names, never
// a mix of two runs, and a run ended by SIGHUP, SIGINT, SIGQUIT or SIGTERM
// leaves no temporary file and ends killed by the signal; a shell loop of
// runs stops at Ctrl-C; a profiler's SIGPROF and SIGVTALRM leave a run alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"
#include "tests/driver/RunProcess.h"

namespace {

using runprocess::HiddenFiles;
using runprocess::Start;
using runprocess::StartProgram;
using runprocess::WaitUntilWriting;
using runprocess::WriteExample;
using testtext::ReadAll;

TEST(KilledRun, TheResultsOfTheRunBeforeStayWhole) {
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
    WriteExample(dir, c.statements);
    for (const std::string& result : c.results) dir.Write(result, earlier);
    const pid_t pid = Start(dir, c.arguments);
    ASSERT_GT(pid, 0);
    if (!WaitUntilWriting(dir, c.watched, pid)) {
      ADD_FAILURE() << "never wrote: " << c.arguments << "\n" << ReadAll(dir.Path("stderr.txt"));
      continue;
    }
    int status = 0;
    kill(pid, c.signal);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    for (const std::string& result : c.results)
      EXPECT_TRUE(ReadAll(dir.Path(result)) == earlier)
          << c.arguments << ": " << result << " was replaced";
    // Killed by the signal, as the shell that started it must see; without
    // a core file (SIGQUIT).
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal && !WCOREDUMP(status))
        << c.arguments << " " << c.signal << " " << status;
    if (c.signal != SIGKILL)
      EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>()) << c.arguments;
  }
}

// Ctrl-C given to a shell loop of runs (SIGINT to the loop's process group)
// while the first run works: the run dies of the signal, so the shell takes
// the Ctrl-C as meant for the whole loop and stops, as it does around any
// command that Ctrl-C kills; a run that exited with a status instead would
// let the loop start the next run.
TEST(KilledRun, CtrlCStopsAShellLoopOfRuns) {
  datatest::TempDir dir;
  WriteExample(dir);
  // Each run would take minutes; the first is interrupted while it writes.
  const std::string script = std::string("for i in 1 2; do echo $i >> started.txt; '") +
                             TARVEX_EXE +
                             "' /simn 100000 /simmax 72 /simvar C cols.txt data.csv; done; "
                             "echo after >> started.txt";
  const pid_t shell = StartProgram(dir, {"bash", "-c", script}, {}, true);
  ASSERT_GT(shell, 0);
  ASSERT_TRUE(WaitUntilWriting(dir, "dat3.txt", shell)) << ReadAll(dir.Path("stderr.txt"));
  ASSERT_EQ(kill(-shell, SIGINT), 0);
  // A loop that went on would start a second run of minutes: it is
  // stopped once it has shown itself.
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  pid_t ended = 0;
  while ((ended = waitpid(shell, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < limit &&
         ReadAll(dir.Path("started.txt")) == "1\n")
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (ended == 0) {
    kill(-shell, SIGKILL);
    waitpid(shell, &status, 0);
  }
  EXPECT_EQ(ReadAll(dir.Path("started.txt")), "1\n");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
}

// A sampling profiler loaded before main installs its handler for SIGPROF
// and SIGVTALRM and starts its timers: the run leaves both alone, so the
// profiler counts its ticks and the fit ends with its report.
TEST(KilledRun, AProfilersTimersLeaveTheRunAlone) {
  datatest::TempDir dir;
  WriteExample(dir);
  const pid_t pid = Start(dir, "/m 4 /n 0 cols.txt data.csv",
                          {std::string("LD_PRELOAD=") + PROFILER_PRELOAD,
                           "PROFILER_TICKS=" + dir.Path("ticks.txt")});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << status << "\n" << ReadAll(dir.Path("stderr.txt"));
  EXPECT_NE(ReadAll(dir.Path("out.txt")).find("LogLikelihood ="), std::string::npos);
  // The ticks the profiler's handler received, one per millisecond of CPU
  // time (an evaluation of the example takes a few hundred).
  int prof = 0, virt = 0;
  std::istringstream(ReadAll(dir.Path("ticks.txt"))) >> prof >> virt;
  EXPECT_GT(prof, 0);
  EXPECT_GT(virt, 0);
}

}  // namespace
