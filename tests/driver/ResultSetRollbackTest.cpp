// A set of results moves into place whole or not at all: when one of its
// files cannot be moved, every file moved before it is put back as it was,
// whether it replaced a file, extended one (a bootstrap replicate's records)
// or was new, and the run ends naming the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "driver/ResultFile.h"
#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"

namespace {

using testtext::ReadAll;

struct File {
  std::string name;
  ResultFile::Mode mode;
  bool existed;
  std::string before;  // when it existed
};

// Replaced, extended (text and binary bytes), new, and new extended.
const std::vector<File> kFiles = {{"out.txt", ResultFile::Staged, true, "report before\n"},
                                  {"out.bin.txt", ResultFile::StagedAppend, true, "9875\n1.5\n"},
                                  {"out.bin", ResultFile::StagedAppend, true,
                                   std::string("\x93\x26\0\0", 4)},
                                  {"dmp.txt", ResultFile::Staged, false, ""},
                                  {"BootSubj.csv", ResultFile::StagedAppend, false, ""}};

// Writes a line to each file of the set, then, when failing is an index,
// puts a folder in the place of that file, and commits the set.
void WriteAndCommit(const datatest::TempDir& dir, int failing) {
  ResultSet set;
  std::vector<ResultFile> staged(kFiles.size());
  for (size_t k = 0; k < kFiles.size(); ++k) {
    staged[k].Open(dir.Path(kFiles[k].name), kFiles[k].mode);
    std::fprintf(staged[k].fp(), "row %zu\n", k);
    staged[k].Close();
  }
  if (failing >= 0) {
    const std::string path = dir.Path(kFiles[failing].name);
    std::remove(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  }
  set.Commit();
}

TEST(ResultSetRollback, ASetMovesWholeOrLeavesEveryFileAsItWas) {
  for (int failing = -1; failing < static_cast<int>(kFiles.size()); ++failing) {
    SCOPED_TRACE(failing);
    datatest::TempDir dir;
    for (const File& f : kFiles)
      if (f.existed) dir.Write(f.name, f.before);
    if (failing < 0) {
      WriteAndCommit(dir, failing);
      for (size_t k = 0; k < kFiles.size(); ++k) {
        const std::string row = "row " + std::to_string(k) + "\n";
        const bool extended = kFiles[k].mode == ResultFile::StagedAppend;
        EXPECT_EQ(ReadAll(dir.Path(kFiles[k].name)), (extended ? kFiles[k].before : "") + row)
            << kFiles[k].name;
      }
    } else {
      EXPECT_EXIT(WriteAndCommit(dir, failing), testing::ExitedWithCode(1),
                  "Error: cannot write result file '" + dir.Path(kFiles[failing].name) +
                      "': Is a directory\n");
      for (int k = 0; k < static_cast<int>(kFiles.size()); ++k) {
        if (k == failing) continue;
        const std::string path = dir.Path(kFiles[k].name);
        struct stat st;
        if (kFiles[k].existed)
          EXPECT_EQ(ReadAll(path), kFiles[k].before) << kFiles[k].name;
        else
          EXPECT_NE(stat(path.c_str(), &st), 0) << kFiles[k].name;
      }
    }
    // Nothing beside them: no temporary file, no file of the run before
    // kept aside.
    std::set<std::string> names;
    for (int k = 0; k < static_cast<int>(kFiles.size()); ++k)
      if (kFiles[k].existed || failing < 0 || failing == k) names.insert(kFiles[k].name);
    EXPECT_EQ(dir.Names(), names);
  }
}

// A set that could not move reports which file failed, and a result that
// the run reads back is read from the set while it waits.
TEST(ResultSetRollback, TryCommitReportsTheFailureAndReadsBackWaitingFiles) {
  datatest::TempDir dir;
  dir.Write("a.txt", "a before\n");
  ResultSet::Failure failure;
  {
    ResultSet set;
    ResultFile a(dir.Path("a.txt"), ResultFile::Staged);
    std::fputs("a new\n", a.fp());
    a.Close();
    EXPECT_EQ(ReadAll(ResultToRead(dir.Path("a.txt"))), "a new\n");
    EXPECT_EQ(ReadAll(dir.Path("a.txt")), "a before\n");
    // Committed again under the same name: the later file replaces the
    // earlier in the set.
    a.Open(dir.Path("a.txt"), ResultFile::Staged);
    std::fputs("a newer\n", a.fp());
    a.Close();
    EXPECT_EQ(ReadAll(ResultToRead(dir.Path("a.txt"))), "a newer\n");
    ResultFile b(dir.Path("b.txt"), ResultFile::Staged);
    b.Close();
    ASSERT_EQ(mkdir(dir.Path("b.txt").c_str(), 0755), 0);
    EXPECT_FALSE(set.TryCommit(failure));
    EXPECT_FALSE(set.Collects());
  }
  EXPECT_EQ(failure.path, dir.Path("b.txt"));
  EXPECT_EQ(failure.err, EISDIR);
  EXPECT_TRUE(failure.notRestored.empty());
  EXPECT_EQ(ReadAll(dir.Path("a.txt")), "a before\n");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.txt", "b.txt"}));
  // Outside a set, a name is read as it stands.
  EXPECT_EQ(ResultToRead(dir.Path("a.txt")), dir.Path("a.txt"));
}

// A waiting result is found by the file its name leads to, as the set files
// it: every spelling of the name reads what this run wrote, not the file of
// the run before.
TEST(ResultSetRollback, AWaitingResultIsReadUnderEverySpellingOfItsName) {
  datatest::TempDir dir;
  dir.Write("IdEta.txt", "the run before\n");
  ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("IdEta.txt", dir.Path("link.txt").c_str()), 0);
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  {
    ResultSet set;
    ResultFile f("IdEta.txt", ResultFile::Staged);
    std::fputs("this run\n", f.fp());
    f.Close();
    for (const std::string& name :
         {std::string("IdEta.txt"), std::string("./IdEta.txt"), dir.Path("IdEta.txt"),
          dir.path() + "/./IdEta.txt", dir.path() + "//sub/../IdEta.txt", std::string("link.txt")})
      EXPECT_EQ(ReadAll(ResultToRead(name)), "this run\n") << name;
    EXPECT_EQ(ResultToRead("EtaEta.txt"), "EtaEta.txt");
    set.Commit();
  }
  EXPECT_EQ(chdir(cwd), 0);
  std::free(cwd);
  EXPECT_EQ(ReadAll(dir.Path("IdEta.txt")), "this run\n");
}

}  // namespace
