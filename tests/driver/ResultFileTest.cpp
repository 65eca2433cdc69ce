// The checked result file: staged files replace their target only when
// closed (the files of a set only together), every failure ends the process
// with status 1 and one message that names the file, and the temporary files
// of a process that ends early, or on a terminating signal, are removed. And
// the test of two names for one file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/ResultFile.h"
#include "driver/RunFiles.h"
#include "driver/TemporaryFiles.h"
#include "tests/data/DataTestUtil.h"
#include "tests/driver/OddIdRun.h"

namespace {

using oddid::ReadAll;

// The names in the folder other than the given ones, joined by blanks.
std::string OtherFiles(const std::string& folder, std::initializer_list<std::string> known) {
  std::string others;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      bool listed = name == "." || name == "..";
      for (const std::string& k : known) listed = listed || name == k;
      if (!listed) others += name + " ";
    }
    closedir(d);
  }
  return others;
}
std::string OtherFiles(const datatest::TempDir& dir, std::initializer_list<std::string> known) {
  return OtherFiles(dir.path(), known);
}

TEST(ResultFile, StagedFileReplacesItsTargetOnlyWhenClosed) {
  datatest::TempDir dir;
  const std::string target = dir.Write("t.csv", "old\n");
  chmod(target.c_str(), 0640);
  {
    ResultFile f(target, ResultFile::Staged);
    std::fputs("new\n", f.fp());
    f.Flush();
    EXPECT_EQ(ReadAll(target), "old\n");
    EXPECT_NE(OtherFiles(dir, {"t.csv"}), "");  // the temporary file beside it
    f.Finish();
    EXPECT_EQ(ReadAll(target), "old\n");
    f.Commit();
    EXPECT_EQ(ReadAll(target), "new\n");
  }
  EXPECT_EQ(OtherFiles(dir, {"t.csv"}), "");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's permissions

  // Dropped without Close: the target stays, the temporary file goes.
  {
    ResultFile f(target, ResultFile::Staged);
    std::fputs("half", f.fp());
  }
  EXPECT_EQ(ReadAll(target), "new\n");
  EXPECT_EQ(OtherFiles(dir, {"t.csv"}), "");

  // A new file, and a file reached through a link: the link stays a link.
  ResultFile fresh(dir.Path("fresh.csv"), ResultFile::Staged);
  std::fputs("x\n", fresh.fp());
  fresh.Close();
  EXPECT_EQ(ReadAll(dir.Path("fresh.csv")), "x\n");
  ASSERT_EQ(symlink(target.c_str(), dir.Path("link.csv").c_str()), 0);
  ResultFile linked(dir.Path("link.csv"), ResultFile::Staged);
  std::fputs("through the link\n", linked.fp());
  linked.Close();
  ASSERT_EQ(lstat(dir.Path("link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(target), "through the link\n");
  EXPECT_EQ(OtherFiles(dir, {"t.csv", "fresh.csv", "link.csv"}), "");

  // A dangling link, relative to its own folder: the file it names is made
  // (staged beside it, not beside the link), and the link stays a link.
  ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("sub/made.csv", dir.Path("dangling.csv").c_str()), 0);
  ResultFile made(dir.Path("dangling.csv"), ResultFile::Staged);
  std::fputs("made\n", made.fp());
  made.Flush();
  EXPECT_NE(OtherFiles(dir.Path("sub"), {}), "");  // the temporary file
  made.Close();
  ASSERT_EQ(lstat(dir.Path("dangling.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(dir.Path("sub/made.csv")), "made\n");
  EXPECT_EQ(OtherFiles(dir, {"t.csv", "fresh.csv", "link.csv", "dangling.csv", "sub"}), "");
  EXPECT_EQ(OtherFiles(dir.Path("sub"), {"made.csv"}), "");
}

TEST(ResultFile, AppendAndWriteModes) {
  datatest::TempDir dir;
  const std::string path = dir.Write("a.txt", "one\n");
  ResultFile a(path, ResultFile::Append);
  std::fputs("two\n", a.fp());
  a.Close();
  EXPECT_FALSE(a.is_open());
  EXPECT_EQ(ReadAll(path), "one\ntwo\n");
  ResultFile w(path, ResultFile::Write);
  std::fputs("three\n", w.fp());
  w.Close();
  w.Close();  // nothing open: nothing happens
  EXPECT_EQ(ReadAll(path), "three\n");

  // A staged append extends a copy, which replaces the file when closed.
  ResultFile f(path, ResultFile::StagedAppend);
  std::fputs("four\n", f.fp());
  f.Flush();
  EXPECT_EQ(ReadAll(path), "three\n");
  f.Close();
  EXPECT_EQ(ReadAll(path), "three\nfour\n");
  {
    ResultFile dropped(path, ResultFile::StagedAppend);
    std::fputs("half", dropped.fp());
  }
  EXPECT_EQ(ReadAll(path), "three\nfour\n");
  // A file that does not exist yet is created.
  ResultFile fresh(dir.Path("new.txt"), ResultFile::StagedAppend);
  std::fputs("first\n", fresh.fp());
  fresh.Close();
  EXPECT_EQ(ReadAll(dir.Path("new.txt")), "first\n");
  EXPECT_EQ(OtherFiles(dir, {"a.txt", "new.txt"}), "");
}

TEST(ResultFile, ASetOfResultsReplacesItsTargetsTogether) {
  datatest::TempDir dir;
  const std::string a = dir.Write("a.csv", "old a\n"), b = dir.Write("b.csv", "old b\n");
  auto write = [](ResultFile& f, const std::string& path, const char* text) {
    f.Open(path, ResultFile::Staged);
    std::fputs(text, f.fp());
  };
  // A set dropped before its Commit: every target as it was, even one
  // whose file was closed (and a set opened inside it leaves it the files).
  {
    ResultSet set;
    ResultFile fa, fb;
    write(fa, a, "new a\n");
    fa.Close();
    {
      ResultSet inner;
      write(fb, b, "new b\n");
      fb.Close();
      inner.Commit();
    }
    EXPECT_EQ(ReadAll(a), "old a\n");
    EXPECT_EQ(ReadAll(b), "old b\n");
  }
  EXPECT_EQ(ReadAll(a), "old a\n");
  EXPECT_EQ(ReadAll(b), "old b\n");
  EXPECT_EQ(OtherFiles(dir, {"a.csv", "b.csv"}), "");
  // Committed: both replaced at once, nothing left beside them; a file
  // closed after the set is moved into place at once.
  {
    ResultSet set;
    ResultFile fa, fb;
    write(fa, a, "new a\n");
    fa.Close();
    write(fb, b, "new b\n");
    fb.Close();
    EXPECT_EQ(ReadAll(a), "old a\n");
    set.Commit();
    EXPECT_EQ(ReadAll(a), "new a\n");
    EXPECT_EQ(ReadAll(b), "new b\n");
    write(fa, a, "after\n");
    fa.Close();
    EXPECT_EQ(ReadAll(a), "after\n");
  }
  EXPECT_EQ(OtherFiles(dir, {"a.csv", "b.csv"}), "");
  // A process that ends (or is killed) before the set's Commit leaves no
  // temporary file.
  EXPECT_EXIT(
      {
        RemoveTemporaryFilesAtEveryEnd();
        ResultSet set;
        ResultFile fa;
        write(fa, a, "new\n");
        fa.Close();
        std::raise(SIGTERM);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(ReadAll(a), "after\n");
  EXPECT_EQ(OtherFiles(dir, {"a.csv", "b.csv"}), "");
}

// A set that stands for names (a fit's results) removes, with its move, the
// regular files of those names that it does not hold and that the run did
// not write in place; until then such a name reads as absent. A set dropped
// before its Commit removes nothing, and no other file is touched: a name
// outside the list, a folder, a link and the file the link leads to.
TEST(ResultFile, ASetRemovesTheResultsItStandsForAndDoesNotHold) {
  datatest::TempDir dir;
  const std::string stale = dir.Write("stale.csv", "old\n"), held = dir.Write("held.csv", "old\n");
  const std::string inPlace = dir.Write("hist.asc", "old\n"), mine = dir.Write("mine.csv", "mine\n");
  const std::string target = dir.Write("target.txt", "linked\n"), link = dir.Path("link.csv");
  const std::string folder = dir.Path("folder.csv");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::vector<std::string> names = {stale, held, inPlace, link, folder, dir.Path("absent.csv")};
  const std::initializer_list<std::string> left = {"held.csv", "hist.asc", "mine.csv",
                                                   "target.txt", "link.csv", "folder.csv"};
  {
    ResultSet set;
    set.Replaces(names);
  }
  EXPECT_EQ(ReadAll(stale), "old\n");
  {
    ResultSet set;
    set.Replaces(names);
    EXPECT_EQ(ResultToRead(stale), "");
    ResultFile written(held, ResultFile::Staged);
    std::fputs("new\n", written.fp());
    written.Close();
    ResultFile record(inPlace, ResultFile::Write);
    std::fputs("this run\n", record.fp());
    record.Close();
    EXPECT_EQ(ResultToRead(inPlace), inPlace);
    EXPECT_EQ(ReadAll(stale), "old\n");
    set.Commit();
  }
  EXPECT_EQ(OtherFiles(dir.path(), left), "");
  EXPECT_EQ(ReadAll(held), "new\n");
  EXPECT_EQ(ReadAll(inPlace), "this run\n");
  EXPECT_EQ(ReadAll(mine), "mine\n");
  EXPECT_EQ(ReadAll(link), "linked\n");
}

TEST(ResultFile, ASignalRemovesTheTemporaryFilesAndEndsTheProcessByItself) {
  struct Case {
    int signal;
    bool ignoredBefore;  // as in a job started in the background
  } cases[] = {{SIGTERM, false}, {SIGINT, false},
               // A closed terminal or ssh session, and Ctrl-\ (SIGQUIT).
               {SIGHUP, false},  {SIGQUIT, false},
               // A CPU-time limit, a closed pipe, signals sent by a scheduler.
               {SIGXCPU, false}, {SIGPIPE, false}, {SIGUSR1, false}, {SIGUSR2, false},
               {SIGALRM, false}, {SIGINT, true},   {SIGHUP, true}};
  for (const Case& c : cases) {
    datatest::TempDir dir;
    const std::string target = dir.Write("t.csv", "old\n");
    EXPECT_EXIT(
        {
          if (c.ignoredBefore) std::signal(c.signal, SIG_IGN);
          RemoveTemporaryFilesAtEveryEnd();
          ResultFile complete(dir.Path("u.csv"), ResultFile::Staged);
          complete.Finish();  // complete, not yet in place
          ResultFile table(target, ResultFile::Staged);
          std::fputs("new\n", table.fp());
          table.Flush();
          std::raise(c.signal);
          std::exit(0);
        },
        [&c](int status) {
          // Killed by the signal itself, so that a shell sees the kill (never
          // a core file), or on with the signal ignored.
          return c.ignoredBefore ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                                 : WIFSIGNALED(status) && WTERMSIG(status) == c.signal &&
                                       !WCOREDUMP(status);
        },
        "")
        << c.signal;
    EXPECT_EQ(ReadAll(target), "old\n");
    EXPECT_EQ(OtherFiles(dir, {"t.csv"}), "") << c.signal;
  }
}

TEST(ResultFile, FailuresEndTheRunNamingTheFileAndTheReason) {
  datatest::TempDir dir;
  const std::string kFull = "cannot write result file '/dev/full': No space left on device";
  struct Case {
    std::string path;
    ResultFile::Mode mode;
    std::string message;
  } cases[] = {
      {dir.Path("missing/out.txt"), ResultFile::Write,
       "Unable to open file '" + dir.Path("missing/out.txt") +
           "' for writing: No such file or directory"},
      {dir.Path("missing/t.csv"), ResultFile::Staged,
       "Unable to open file '" + dir.Path("missing/t.csv") +
           "' for writing: No such file or directory"},
      {dir.path(), ResultFile::Write,
       "Unable to open file '" + dir.path() + "' for writing: Is a directory"},
      // A device is written as it stands, never replaced.
      {"/dev/full", ResultFile::Write, kFull},
      {"/dev/full", ResultFile::Staged, kFull},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          ResultFile f(c.path, c.mode);
          std::fputs("text\n", f.fp());
          f.Close();
          std::exit(0);
        },
        testing::ExitedWithCode(1), "Error: " + c.message + "\n") << c.path;
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(OtherFiles(dir, {}), "");
}

TEST(ResultFile, AProcessThatEndsEarlyLeavesStagedTargetsAsTheyWere) {
  datatest::TempDir dir;
  const std::string target = dir.Write("t.csv", "old\n");
  // A later result file fails; so does a process that just exits, once it
  // has set up its clean-up, as the program does when it starts.
  EXPECT_EXIT(
      {
        ResultFile table(target, ResultFile::Staged);
        std::fputs("new\n", table.fp());
        table.Finish();  // complete, not yet in place
        ResultFile report("/dev/full", ResultFile::Write);
        std::fputs("report\n", report.fp());
        report.Close();
      },
      testing::ExitedWithCode(1), "'/dev/full': No space left on device");
  EXPECT_EXIT(
      {
        RemoveTemporaryFilesAtEveryEnd();
        ResultFile table(target, ResultFile::Staged);
        std::fputs("new\n", table.fp());
        std::exit(1);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadAll(target), "old\n");
  EXPECT_EQ(OtherFiles(dir, {"t.csv"}), "");
}

TEST(SameFile, NamesOfOneFile) {
  datatest::TempDir dir;
  const std::string a = dir.Write("a.csv", "a");
  dir.Write("b.csv", "b");
  ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(link(a.c_str(), dir.Path("hard.csv").c_str()), 0);
  ASSERT_EQ(symlink(a.c_str(), dir.Path("soft.csv").c_str()), 0);
  struct Case {
    std::string x, y;
    bool same;
  } cases[] = {
      {a, a, true},
      {a, dir.Path("sub/../a.csv"), true},
      {a, dir.Path("./a.csv"), true},
      {a, dir.Path("hard.csv"), true},
      {a, dir.Path("soft.csv"), true},
      {a, dir.Path("b.csv"), false},
      {a, dir.Path("new.csv"), false},  // one exists, the other not
      {dir.Path("new.csv"), dir.Path("sub/../new.csv"), true},
      {dir.Path("new.csv"), dir.Path("sub/new.csv"), false},
      {dir.Path("no/new.csv"), dir.Path("no/./new.csv"), true},
  };
  // Links to files that do not exist yet: the file a write under the link
  // makes, a relative target read from the link's folder, through chains.
  ASSERT_EQ(symlink("new.csv", dir.Path("dangling.csv").c_str()), 0);
  ASSERT_EQ(symlink("dangling.csv", dir.Path("chain.csv").c_str()), 0);
  ASSERT_EQ(symlink("../new.csv", dir.Path("sub/up.csv").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path("sub/other.csv").c_str(), dir.Path("abs.csv").c_str()), 0);
  ASSERT_EQ(symlink("loop.csv", dir.Path("loop.csv").c_str()), 0);
  const Case links[] = {
      {dir.Path("new.csv"), dir.Path("dangling.csv"), true},
      {dir.Path("new.csv"), dir.Path("chain.csv"), true},
      {dir.Path("new.csv"), dir.Path("sub/up.csv"), true},
      {dir.Path("sub/other.csv"), dir.Path("abs.csv"), true},
      {dir.Path("dangling.csv"), dir.Path("abs.csv"), false},
      {dir.Path("loop.csv"), dir.Path("loop.csv"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameFile(c.x, c.y), c.same) << c.x << " " << c.y;
  for (const Case& c : links) EXPECT_EQ(SameFile(c.x, c.y), c.same) << c.x << " " << c.y;
  // A relative name against the absolute one, from the directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_TRUE(SameFile("a.csv", a));
  EXPECT_TRUE(SameFile("new.csv", dir.Path("new.csv")));
  EXPECT_TRUE(SameFile("new.csv", "dangling.csv"));
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(SameFile, StreamsAreWrittenAsTheyStand) {
  datatest::TempDir dir;
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.Path("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string path;
    bool stream;
  } cases[] = {{"/dev/null", true},       {dir.Path("fifo"), true}, {socketPath, true},
               {dir.Write("f.csv", ""), false}, {dir.Path("new.csv"), false}, {dir.path(), false}};
  for (const Case& c : cases) EXPECT_EQ(FileIdentity(c.path).IsStream(), c.stream) << c.path;
  close(sock);
}

}  // namespace
