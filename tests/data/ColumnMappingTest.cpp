// Column mapping classes: kinds, defaults and the output-table files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DataTestUtil.h"
#include "data/ColumnMapping.h"
#include "driver/ModelException.h"

namespace {

TEST(ColumnMapping, KindCodesAndDefaults) {
  CColumnMappingTable table;
  ASSERT_EQ(4u, table.specVars.size());
  // Listed in id order: the loop takes the index both as the expected id and as the place of the
  // name, so a reordered specVars fails here.
  const char* names[] = {"TAD", "IRES", "Weight", "IWRES"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(i, table.specVars[i].id);
    EXPECT_EQ(names[i], table.specVars[i].name);
    EXPECT_FALSE(table.specVars[i].bOn);
    EXPECT_EQ(MISSING_VALUE, table.specVars[i].dValue);
  }
  EXPECT_EQ(18, table.GetType());
  EXPECT_EQ(20, CColumnMappingSimTbl().GetType());

  // Held as base pointers, so the casts below prove that both kinds derive from
  // CColumnMappingDosepoint, while GetType() still tells them apart.
  std::shared_ptr<CColumnMapping> d1 = std::make_shared<CColumnMappingDosepoint1>();
  std::shared_ptr<CColumnMapping> d2 = std::make_shared<CColumnMappingDosepoint2>();
  EXPECT_NE(nullptr, dynamic_cast<CColumnMappingDosepoint*>(d1.get()));
  EXPECT_NE(nullptr, dynamic_cast<CColumnMappingDosepoint*>(d2.get()));
  EXPECT_EQ(9, d1->GetType());
  EXPECT_EQ(10, d2->GetType());

  CColumnMappingCovariate cov;
  // -1 stands for no column: resolution leaves the same value where a name matches none.
  EXPECT_EQ(-1, cov.iCol);
  EXPECT_EQ(MISSING_VALUE, cov.dLastValue);
  EXPECT_EQ(-1, cov.filter.iCol);
  CColumnMappingReset reset;
  EXPECT_EQ(-1e6, reset.dLow);
  EXPECT_EQ(1e6, reset.dHigh);
  CColumnMappingDate date;
  EXPECT_EQ("mdy", date.sFormat);
  EXPECT_EQ(1980, date.iBaseYear);
}

TEST(ColumnMapping, OpenFileReplacesTheFileWhenClosed) {
  datatest::TempDir dir;
  CColumnMappingTable table;
  table.sFileName = dir.Write("first.csv", "old contents\n");
  // A file that cannot be opened reads as an empty string, so a missing file fails each comparison
  // below instead of crashing.
  auto read = [](const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      char b[64];
      while (std::fgets(b, sizeof b, f)) s += b;
      std::fclose(f);
    }
    return s;
  };
  table.OpenFile();
  ASSERT_NE(nullptr, table.file.fp());
  std::fputs("one\n", table.file.fp());
  // Without the flush, "one" could still sit in the stdio buffer, and the next check would pass
  // even if the stream wrote straight into first.csv.
  std::fflush(table.file.fp());
  // Written beside the file: the file itself stays as it was until closed.
  EXPECT_EQ("old contents\n", read(dir.Path("first.csv")));
  // Opening again (another name) closes the first file, which then holds
  // what was written to it.
  table.sFileName = dir.Path("second.csv");
  table.OpenFile();
  EXPECT_EQ("one\n", read(dir.Path("first.csv")));
  std::fputs("two\n", table.file.fp());
  table.CloseFile();
  EXPECT_EQ(nullptr, table.file.fp());
  EXPECT_EQ("two\n", read(dir.Path("second.csv")));
}

TEST(ColumnMapping, OpenFailureEndsTheRunNamingTheFile) {
  CColumnMappingSimTbl sim;
  sim.sFileName = "/nonexistent-dir/sim.csv";
  // The statement runs in a child process, so its exit leaves the test program running; the text
  // is a pattern sought in the child's stderr.
  EXPECT_EXIT(sim.OpenFile(), testing::ExitedWithCode(1),
              "Error: Unable to open file '/nonexistent-dir/sim.csv' for writing: No such "
              "file or directory\n");
}

TEST(ColumnMapping, SortOrdersTimes) {
  CColumnMappingTable table;
  // The 1 given twice shows that sorting keeps duplicates: four times go in and four come out.
  table.times = {4, 1, 2, 1};
  table.Sort();
  EXPECT_EQ((std::vector<double>{1, 1, 2, 4}), table.times);
}

}  // namespace
