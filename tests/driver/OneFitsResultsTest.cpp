// A folder holds one fit's results: the results of a fit under fixed names
// that a later fit in the folder does not write go when its results take
// their names, and a user's own files stay.
#include <gtest/gtest.h>

#include <string>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"
#include "tests/driver/RunProcess.h"

namespace {

using runprocess::StartTheoph;
using runprocess::WaitFor;
using testtext::ReadAll;

// Runs theoph's fit in the folder; its standard error.
std::string Fit(const datatest::TempDir& dir, const std::string& arguments) {
  const int status = WaitFor(StartTheoph(dir, arguments + " cols.txt data.csv out.txt"));
  const std::string err = ReadAll(dir.Path("stderr.txt"));
  EXPECT_EQ(status, 0) << arguments << "\n" << err;
  return err;
}

bool Has(const datatest::TempDir& dir, const char* name) { return dir.Names().count(name) != 0; }

TEST(OneFitsResults, ALaterFitLeavesNoResultOfTheEarlierBesideItsReport) {
  datatest::TempDir dir;
  dir.Write("notes.txt", "a user's own file\n");
  Fit(dir, "/m 3 /xstderr 1");
  for (const char* name : {"std_errors.asc", "LLbysub.dat", "bluptable.dat", "VarCoVar.csv"})
    ASSERT_TRUE(Has(dir, name)) << name;
  // The naive pooled fit writes none of them.
  Fit(dir, "/m 6");
  for (const char* name : {"std_errors.asc", "LLbysub.dat", "bluptable.dat", "VarCoVar.csv"})
    EXPECT_FALSE(Has(dir, name)) << name;
  EXPECT_NE(ReadAll(dir.Path("out.txt")).find("ReturnCode"), std::string::npos);
  EXPECT_EQ(ReadAll(dir.Path("notes.txt")), "a user's own file\n");

  // Method 1 stopped at its start after method 3: no subject's share of
  // the earlier fit's likelihood stays beside a report that computed none.
  Fit(dir, "/m 3");
  ASSERT_TRUE(Has(dir, "LLbysub.dat"));
  dir.Write("stop.txt", "");
  Fit(dir, "/m 1 /n 10");
  EXPECT_NE(ReadAll(dir.Path("out.txt")).find("not computed"), std::string::npos);
  EXPECT_FALSE(Has(dir, "LLbysub.dat"));
  EXPECT_TRUE(Has(dir, "stop.txt"));
}

}  // namespace
