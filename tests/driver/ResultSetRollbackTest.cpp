// Files that a run extends together (a bootstrap replicate's records and
// BootSubj.csv) move into place as one set: when one of them cannot be
// moved, the others keep exactly what they held.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "driver/ResultFile.h"
#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"

namespace {

using testtext::ReadAll;

TEST(AppendedSet, MovesWholeOrLeavesEveryFileAsItWas) {
  struct File {
    std::string name;
    bool existed;
    std::string before;  // when it existed
  };
  // Text, binary bytes, an empty file and one that does not exist yet.
  const std::vector<File> files = {{"out.bin.txt", true, "9875\n1.5e+00\n"},
                                   {"out.bin", true, std::string("\x93\x26\0\0", 4)},
                                   {"out.csv", true, ""},
                                   {"BootSubj.csv", false, ""}};
  // -1: every file moves; k: the k-th cannot, a folder having taken its
  // name after it was written.
  for (int failing = -1; failing < static_cast<int>(files.size()); ++failing) {
    datatest::TempDir dir;
    for (const File& f : files)
      if (f.existed) dir.Write(f.name, f.before);
    ResultFile::AppendFailure failure;
    bool moved = false;
    {
      std::vector<ResultFile> staged(files.size());
      std::vector<ResultFile*> set;
      for (size_t k = 0; k < files.size(); ++k) {
        staged[k].Open(dir.Path(files[k].name), ResultFile::StagedAppend);
        std::fprintf(staged[k].fp(), "row %zu\n", k);
        staged[k].Finish();
        set.push_back(&staged[k]);
      }
      if (failing >= 0) {
        const std::string path = dir.Path(files[failing].name);
        std::remove(path.c_str());
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      }
      moved = ResultFile::CommitAppended(set, failure);
    }
    if (failing < 0) {
      EXPECT_TRUE(moved);
      for (size_t k = 0; k < files.size(); ++k)
        EXPECT_EQ(ReadAll(dir.Path(files[k].name)),
                  files[k].before + "row " + std::to_string(k) + "\n")
            << files[k].name;
    } else {
      EXPECT_FALSE(moved) << failing;
      EXPECT_EQ(failure.path, dir.Path(files[failing].name));
      EXPECT_EQ(failure.err, EISDIR);
      EXPECT_TRUE(failure.undone);
      for (int k = 0; k < static_cast<int>(files.size()); ++k) {
        if (k == failing) continue;
        const std::string path = dir.Path(files[k].name);
        struct stat st;
        if (files[k].existed)
          EXPECT_EQ(ReadAll(path), files[k].before) << files[k].name << ", " << failing;
        else
          EXPECT_NE(stat(path.c_str(), &st), 0) << files[k].name << ", " << failing;
      }
    }
    // Nothing beside them: the temporary files are gone.
    std::set<std::string> names;
    for (const File& f : files)
      if (f.existed || failing < 0 || failing == 3) names.insert(f.name);
    EXPECT_EQ(dir.Names(), names) << failing;
  }
}

}  // namespace
