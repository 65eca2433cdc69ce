// A run's journal read back as a later run reads it: names with a tab, a
// line end or a backslash come back whole, a set counts only once written
// whole (not when the kill cut its lines short), and a set noted done is
// known as such. The journal is there while the run holds a hidden file or
// moves a set, and only then, so that a kill between them leaves nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/RunJournal.h"
#include "driver/TemporaryFiles.h"
#include "tests/ChildProcess.h"
#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"

namespace {

using testtext::ReadAll;

const std::string kOdd = "a\tb\nc\\d.txt";

// A process that keeps a journal in dir, names hidden files (each an entry),
// writes a set of two files (the second one's name kOdd), notes the set
// done when asked, and copies its journal to journal.txt before it ends
// (which removes it).
void WriteJournal(const datatest::TempDir& dir, bool done) {
  const pid_t pid = childprocess::StartIn(dir.path(), [done] {
    RemoveTemporaryFilesAtEveryEnd();
    KeepRunJournal();
    NameTemporaryFile(("." + kOdd + ".7.tmp").c_str());
    NameSetAsideFile(".fort.27.7.old", "fort.27");
    NameLockFile(".out.csv.lock");
    std::FILE* f = std::fopen("staged", "w");
    std::fclose(f);
    std::vector<JournalMember> members(2);
    members[0].path = "out.txt";
    members[0].target = "/w/out.txt";
    members[0].staging = "/w/.out.txt.7.tmp";
    members[0].staged = StampOf("staged");
    members[0].aside = "/w/.out.txt.7.old";
    members[0].earlier = StampOf("stdout.txt");
    members[1].path = kOdd;
    members[1].target = "/w/" + kOdd;
    members[1].staging = "/w/." + kOdd + ".7.tmp";
    members[1].staged = StampOf("staged");
    members[1].extended = true;
    int number = 0;
    if (JournalSet(members, number) != 0 || number != 1) _exit(3);
    if (done) JournalSetDone(number);
    const std::string text = ReadAll(RunJournalName());
    std::FILE* copy = std::fopen("journal.txt", "w");
    std::fwrite(text.data(), 1, text.size(), copy);
    std::fclose(copy);
    std::exit(0);
  });
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(RunJournal, ReadsBackWhatTheRunWrote) {
  for (const bool done : {false, true}) {
    SCOPED_TRACE(done);
    datatest::TempDir dir;
    WriteJournal(dir, done);
    // The process's end removed its journal.
    for (const std::string& name : dir.Names()) {
      std::string id;
      EXPECT_FALSE(IsRunJournalName(name, id)) << name;
    }
    const std::string text = ReadAll(dir.Path("journal.txt"));
    RunJournalEntries e;
    ASSERT_TRUE(ReadRunJournal(text, e));
    EXPECT_EQ(e.temporary, std::vector<std::string>{"." + kOdd + ".7.tmp"});
    ASSERT_EQ(e.setAside.size(), 1u);
    EXPECT_EQ(e.setAside[0].first, ".fort.27.7.old");
    EXPECT_EQ(e.setAside[0].second, "fort.27");
    EXPECT_EQ(e.locks, std::vector<std::string>{".out.csv.lock"});
    ASSERT_EQ(e.sets.size(), 1u);
    EXPECT_EQ(e.sets[0].done, done);
    const std::vector<JournalMember>& m = e.sets[0].members;
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].path, "out.txt");
    EXPECT_EQ(m[0].aside, "/w/.out.txt.7.old");
    EXPECT_TRUE(m[0].staged == StampOf(dir.Path("staged")));
    EXPECT_TRUE(m[0].earlier == StampOf(dir.Path("stdout.txt")));
    EXPECT_FALSE(m[0].extended);
    EXPECT_EQ(m[1].path, kOdd);
    EXPECT_EQ(m[1].target, "/w/" + kOdd);
    EXPECT_EQ(m[1].staging, "/w/." + kOdd + ".7.tmp");
    EXPECT_EQ(m[1].aside, "");
    EXPECT_FALSE(m[1].earlier.exists);
    EXPECT_TRUE(m[1].extended);

    // Cut anywhere before the end of its set line, the set does not count;
    // the entries before it still do.
    const std::size_t setLine = text.find("\nset\t");
    ASSERT_NE(setLine, std::string::npos);
    for (std::size_t cut : {text.find("\nmember\t") + 1, text.find("\nmember\t") + 20, setLine + 1,
                            setLine + 6}) {
      RunJournalEntries part;
      ASSERT_TRUE(ReadRunJournal(text.substr(0, cut), part)) << cut;
      EXPECT_TRUE(part.sets.empty()) << cut;
      EXPECT_EQ(part.locks.size(), 1u) << cut;
    }
  }
  RunJournalEntries none;
  EXPECT_FALSE(ReadRunJournal("some other file\n", none));
  std::string id;
  EXPECT_TRUE(IsRunJournalName(".tarvex7-run.4242-1.journal", id));
  EXPECT_EQ(id, "4242-1");
  EXPECT_FALSE(IsRunJournalName(".tarvex7-run.lock", id));
  EXPECT_FALSE(IsRunJournalName(".tarvex7-run.x.journal", id));
}

// The journal's name in the folder, "" when there is none.
std::string JournalThere(const datatest::TempDir& dir) {
  for (const std::string& name : dir.Names()) {
    std::string id;
    if (IsRunJournalName(name, id)) return name;
  }
  return "";
}

// A process that holds no hidden file keeps no journal: the journal goes
// with the last hidden file the run names and comes back with the next one
// (a kill then leaves nothing behind, in the folder of any process of an
// MPI job); while a set moves it stays, whatever the list holds.
TEST(RunJournal, KeptOnlyWhileTheRunHoldsAHiddenFileOrMovesASet) {
  datatest::TempDir dir;
  const pid_t pid = childprocess::StartIn(dir.path(), [] {
    auto check = [](bool expected, int code) {
      std::string id;
      const bool there =
          ::access(RunJournalName(), F_OK) == 0 && IsRunJournalName(RunJournalName(), id);
      if (there != expected) _exit(code);
    };
    RemoveTemporaryFilesAtEveryEnd();
    KeepRunJournal();
    TemporaryFileSlot* a = NameTemporaryFile(".a.7.tmp");
    TemporaryFileSlot* b = NameLockFile(".b.lock");
    check(true, 10);
    ForgetTemporaryFile(a);
    check(true, 11);
    ForgetTemporaryFile(b);
    check(false, 12);
    // Made anew by the next entry, under the same name.
    TemporaryFileSlot* c = NameTemporaryFile(".c.7.tmp");
    check(true, 13);
    const std::string text = ReadAll(RunJournalName());
    if (text.find(".a.7.tmp") != std::string::npos || text.find(".c.7.tmp") == std::string::npos)
      _exit(14);
    std::vector<JournalMember> members(1);
    members[0].path = members[0].target = "out.txt";
    members[0].staging = ".c.7.tmp";
    int number = 0;
    if (JournalSet(members, number) != 0) _exit(15);
    ForgetTemporaryFile(c);
    check(true, 16);  // the set still moves
    JournalSetDone(number);
    check(false, 17);
    std::exit(0);
  });
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  EXPECT_EQ(JournalThere(dir), "");
}

}  // namespace
