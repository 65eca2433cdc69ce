// A run killed outright (SIGKILL) at each step of the move of its results
// into place, at a point fixed by a preloaded call rather than by timing,
// and the next run in its folder (one refused at its start: its data file
// is missing): that run finishes the move when every result of the set is
// complete, else undoes it, says so, and removes the killed run's hidden
// files, so the folder holds one run's results whole and no hidden file. A
// run still going keeps its hidden files: a run started beside it leaves
// them alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"
#include "tests/driver/RunProcess.h"

namespace {

using runprocess::CountReplicates;
using runprocess::HiddenFiles;
using runprocess::KilledBy;
using runprocess::Replicates;
using runprocess::ResultsOf;
using runprocess::Start;
using runprocess::StartProgram;
using runprocess::StartTheoph;
using runprocess::WaitFor;
using runprocess::WaitUntilWriting;
using runprocess::WriteExample;
using testtext::ReadAll;

const char kEarlier[] = "the result of an earlier run\n";
const char kWarning[] = "Warning: a run killed in this folder (process ";
const char kFit[] = "/m 5 /xstderr 1 cols.txt data.csv out.txt";
// A result of a fit that the fit of kFit does not write (method 6's).
const char kNotWritten[] = "VIFParm.csv";

// The environment that kills the run right after the count-th call (rename,
// link, unlink or fsync) on a file whose name matches the pattern.
std::vector<std::string> KillAt(const std::string& call, const std::string& pattern,
                                int count) {
  return {std::string("LD_PRELOAD=") + RENAME_SIGNAL_PRELOAD, "SIGNAL_AT_CALL=" + call,
          "SIGNAL_AT_RENAME=" + pattern, "SIGNAL_AT_COUNT=" + std::to_string(count),
          "SIGNAL_AT_RENAME_NUMBER=" + std::to_string(SIGKILL)};
}

// Runs the program in the folder, refused at its start; its standard error.
std::string NextRun(const datatest::TempDir& dir, const std::string& program) {
  const int status = WaitFor(StartProgram(dir, {program, "cols.txt", "absent.csv", "out.txt"}));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  return ReadAll(dir.Path("stderr.txt"));
}

// The hidden names that begin with prefix and end with suffix.
std::vector<std::string> Hidden(const datatest::TempDir& dir, const std::string& prefix,
                                const std::string& suffix) {
  std::vector<std::string> names;
  for (const std::string& n : HiddenFiles(dir))
    if (n.rfind(prefix, 0) == 0 && n.size() >= suffix.size() &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(n);
  return names;
}

TEST(KilledCommit, TheNextRunFinishesOrUndoesTheMoveAndRemovesTheHiddenFiles) {
  datatest::TempDir whole;
  ASSERT_EQ(WaitFor(StartTheoph(whole, kFit)), 0) << ReadAll(whole.Path("stderr.txt"));
  const std::vector<std::string> results = ResultsOf(whole);
  for (const char* name : {"IniCovr.txt", "out.txt", "dmp.txt", "EtaShrinkageBySubject.txt"})
    ASSERT_NE(std::find(results.begin(), results.end(), name), results.end()) << name;

  enum After { New, Earlier, AsTheyStand };
  enum Meanwhile { Nothing, TemporaryLost, ReplacedByAnotherRun };
  const struct {
    const char* when;
    std::vector<std::string> kill;  // the call, the name's pattern, the count
    Meanwhile meanwhile;
    After after;
    const char* said;
  } cases[] = {
      {"keeping the earlier results aside", {"link", ".*.old", "1"}, Nothing, Earlier,
       ") left hidden files: "},
      {"the set written to the journal", {"fsync", ".tarvex7-run.*.journal", "1"}, Nothing, New,
       ": the move is finished"},
      {"the first result moved", {"rename", "IniCovr.txt", "1"}, Nothing, New,
       ": the move is finished"},
      {"the report moved", {"rename", "out.txt", "1"}, Nothing, New, ": the move is finished"},
      {"the last result moved", {"rename", "EtaShrinkageBySubject.txt", "1"}, Nothing, New,
       ": the move is finished"},
      {"removing the earlier results", {"unlink", ".*.old", "3"}, Nothing, New,
       ": the move is finished"},
      {"removing an earlier result the fit does not write", {"unlink", kNotWritten, "1"},
       Nothing, New, ": the move is finished"},
      // Not every result is complete: the move cannot be finished.
      {"the report moved, a temporary file lost", {"rename", "out.txt", "1"}, TemporaryLost,
       Earlier, ": the move is undone"},
      // dmp.txt, not yet moved, replaced by another run since: no result is
      // put back over it, nor moved.
      {"the report moved, the dump replaced since", {"rename", "out.txt", "1"},
       ReplacedByAnotherRun, AsTheyStand, "another run has replaced 'dmp.txt' since"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    datatest::TempDir dir;
    for (const std::string& result : results) dir.Write(result, kEarlier);
    dir.Write(kNotWritten, kEarlier);
    const int status =
        WaitFor(StartTheoph(dir, kFit, KillAt(c.kill[0], c.kill[1], std::stoi(c.kill[2]))));
    ASSERT_TRUE(KilledBy(status, SIGKILL)) << status << "\n" << ReadAll(dir.Path("stderr.txt"));
    EXPECT_EQ(Hidden(dir, ".tarvex7-run.", ".journal").size(), 1u);
    const std::string later = "a later run's dump\n";
    if (c.meanwhile == TemporaryLost) {
      const std::vector<std::string> dump = Hidden(dir, ".dmp.txt.", ".tmp");
      ASSERT_EQ(dump.size(), 1u);
      ASSERT_EQ(unlink(dir.Path(dump[0]).c_str()), 0);
    } else if (c.meanwhile == ReplacedByAnotherRun) {
      dir.Write("dmp.txt", later);
    }

    const std::string err = NextRun(dir, THEOPH_EXE);
    EXPECT_NE(err.find(kWarning), std::string::npos) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    std::vector<std::string> replaced, kept;
    for (const std::string& result : results)
      (ReadAll(dir.Path(result)) == kEarlier ? kept : replaced).push_back(result);
    if (c.after == New) EXPECT_EQ(kept, std::vector<std::string>());
    if (c.after == Earlier) EXPECT_EQ(replaced, std::vector<std::string>());
    // The earlier run's result that this fit does not write goes with the
    // move, and comes back when the move is undone.
    EXPECT_EQ(ReadAll(dir.Path(kNotWritten)), c.after == New ? "" : kEarlier);
    if (c.after == New) EXPECT_EQ(dir.Names().count(kNotWritten), 0u);
    if (c.after == AsTheyStand) {
      EXPECT_EQ(ReadAll(dir.Path("dmp.txt")), later);
      EXPECT_NE(ReadAll(dir.Path("out.txt")), kEarlier);
    }
    EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
    // Once put in order, nothing is left to say.
    EXPECT_EQ(NextRun(dir, THEOPH_EXE).find(kWarning), std::string::npos);
  }
}

// A bootstrap replicate killed while it moves its set, its records among
// the files: the next run finishes the move under the records' locks, so
// each record and BootSubj.csv hold the replicate's rows, or (killed before
// any file moved) none of them does.
TEST(KilledCommit, ABootstrapReplicateAddsItsRowsToEveryRecordOrNone) {
  const std::string replicate = " /n 0 cols.txt data.csv out.txt";
  const struct {
    std::vector<std::string> kill;
    int replicates;
  } cases[] = {{{"link", ".*.old", "1"}, 1}, {{"rename", "out.bin", "1"}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kill[0] + " " + c.kill[1]);
    datatest::TempDir dir;
    WriteExample(dir);
    ASSERT_EQ(WaitFor(Start(dir, "/boot 1 /bootsamp 1" + replicate)), 0)
        << ReadAll(dir.Path("stderr.txt"));
    const size_t record = ReadAll(dir.Path("out.bin")).size();
    ASSERT_GT(record, 0u);
    const int status = WaitFor(Start(dir, "/boot 2 /bootsamp 2" + replicate,
                                     KillAt(c.kill[0], c.kill[1], std::stoi(c.kill[2]))));
    ASSERT_TRUE(KilledBy(status, SIGKILL)) << status << "\n" << ReadAll(dir.Path("stderr.txt"));
    EXPECT_NE(NextRun(dir, TARVEX_EXE).find(kWarning), std::string::npos);
    const Replicates r = CountReplicates(dir, record);
    EXPECT_EQ(r.subjects, c.replicates);
    EXPECT_EQ(r.text, c.replicates);
    EXPECT_EQ(r.table, c.replicates);
    EXPECT_EQ(r.binary, c.replicates);
    EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
  }
}

// A simulation that writes its output for minutes: a run started beside it
// finds its journal held and leaves its hidden files alone; once it is
// killed outright, before any result moved, the next run removes them and
// the result of the run before stays.
TEST(KilledCommit, ARunStillGoingKeepsItsHiddenFilesAndAKilledOneLosesThem) {
  datatest::TempDir dir;
  WriteExample(dir);
  dir.Write("dat3.txt", kEarlier);
  const pid_t pid = Start(dir, "/simn 100000 /simmax 72 /simvar C cols.txt data.csv");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntilWriting(dir, "dat3.txt", pid)) << ReadAll(dir.Path("stderr.txt"));
  const std::vector<std::string> going = HiddenFiles(dir);
  EXPECT_EQ(Hidden(dir, ".tarvex7-run.", ".journal").size(), 1u);
  EXPECT_EQ(Hidden(dir, ".dat3.txt.", ".tmp").size(), 1u);
  EXPECT_EQ(NextRun(dir, TARVEX_EXE).find(kWarning), std::string::npos);
  for (const std::string& name : going) {
    const std::vector<std::string> now = HiddenFiles(dir);
    EXPECT_NE(std::find(now.begin(), now.end(), name), now.end()) << name;
  }
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_TRUE(KilledBy(WaitFor(pid), SIGKILL));
  const std::string err = NextRun(dir, TARVEX_EXE);
  EXPECT_NE(err.find(kWarning + std::to_string(pid) + ") left hidden files: "),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadAll(dir.Path("dat3.txt")), kEarlier);
  EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
}

}  // namespace
