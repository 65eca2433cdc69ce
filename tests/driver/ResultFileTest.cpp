// The checked result file: staged files replace their target only when
// closed, every failure ends the process with status 1 and one message that
// names the file, and the temporary files of a process that ends early, or
// on SIGINT or SIGTERM, are removed. And the test of two names for one file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/ResultFile.h"
#include "driver/RunFiles.h"
#include "driver/TemporaryFiles.h"
#include "tests/data/DataTestUtil.h"
#include "tests/driver/OddIdRun.h"

namespace {

using oddid::ReadAll;

// The names in the directory other than the given ones, joined by blanks.
std::string OtherFiles(const datatest::TempDir& dir, std::initializer_list<std::string> known) {
  std::string others;
  if (DIR* d = opendir(dir.path().c_str())) {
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

TEST(ResultFile, ASignalRemovesTheTemporaryFilesAndEndsWithItsStatus) {
  struct Case {
    int signal;
    bool ignoredBefore;  // as in a job started in the background
    int status;
  } cases[] = {{SIGTERM, false, 128 + SIGTERM}, {SIGINT, false, 128 + SIGINT}, {SIGINT, true, 0}};
  for (const Case& c : cases) {
    datatest::TempDir dir;
    const std::string target = dir.Write("t.csv", "old\n");
    EXPECT_EXIT(
        {
          if (c.ignoredBefore) std::signal(c.signal, SIG_IGN);
          RemoveTemporaryFilesOnSignals();
          ResultFile complete(dir.Path("u.csv"), ResultFile::Staged);
          complete.Finish();  // complete, not yet in place
          ResultFile table(target, ResultFile::Staged);
          std::fputs("new\n", table.fp());
          table.Flush();
          std::raise(c.signal);
          std::exit(0);
        },
        testing::ExitedWithCode(c.status), "")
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
  // A later result file fails; so does a process that just exits.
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
  for (const Case& c : cases) EXPECT_EQ(SameFile(c.x, c.y), c.same) << c.x << " " << c.y;
  // A relative name against the absolute one, from the directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_TRUE(SameFile("a.csv", a));
  EXPECT_TRUE(SameFile("new.csv", dir.Path("new.csv")));
  ASSERT_EQ(chdir(cwd), 0);
  rmdir(dir.Path("sub").c_str());
}

}  // namespace
