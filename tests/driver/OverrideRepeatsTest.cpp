// What repeats in the fixed-effect override files, and what the /d3 pair
// ties to nothing, was taken in silence: a fixed effect on two /fixef lines
// (the last won), a header naming a column twice (the first won), a /d3
// record whose key no map() has (even one naming a fixed effect), a map()
// whose key no record carries. Each is said, with its file and line, and
// what is read is what always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLineTestSupport.h"
#include "ModelBounds.h"
#include "ModelAPI.h"
#include "driver/Tarvex.h"

namespace {

// The warnings, each with "@" for the file's path; the whole of what the
// run said must be these lines, in this order.
std::string Expected(std::vector<std::string> lines, const std::string& path,
                     const std::string& other = "") {
  std::string all;
  for (std::string& line : lines) {
    for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, path);
    for (size_t at; (at = line.find('%')) != std::string::npos;) line.replace(at, 1, other);
    all += line + "\n";
  }
  return all;
}

}  // namespace

// The lines of a /fixef file are read in order, so a later value of a fixed
// effect replaces an earlier one: each line that sets a fixed effect again
// is warned, naming the line it repeats and every value it replaces by
// another; a value given again unchanged, or in a cell the other left
// empty, replaces none.
TEST(OverrideRepeats, FixefLinesOfOneFixedEffect) {
  const std::string head = "## Param, low, init, high\n";
  const std::string at = "Warning: /fixef file '@', line ";
  const struct {
    std::string records;
    Bounds tvV;
    std::vector<std::string> warnings;
  } cases[] = {
      {"tvV, 1, 50, 500\ntvKa, , 2,\ntvV, , 40,\n", {1, 40, 500},
       {at + "4: tvV is set on line 2 as well; line 4 is read after it, so its initial value "
             "40 replaces 50 of line 2."}},
      {"tvV, 1, 50, 500\ntvV, 2, 40, 600\n", {2, 40, 600},
       {at + "3: tvV is set on line 2 as well; line 3 is read after it, so its lower bound 2 "
             "replaces 1 of line 2 and its initial value 40 replaces 50 of line 2 and its upper "
             "bound 600 replaces 500 of line 2."}},
      {"tvV, 1, , \ntvV, , 40, 500\n", {1, 40, 500},
       {at + "3: tvV is set on line 2 as well; the lines set none of its values differently, "
             "so both are used."}},
      // Three lines: each value names the line that set what it replaces.
      {"tvV, 1, 50,\ntvV, , 45,\ntvV, 2, 40,\n", {2, 40, 1e300},
       {at + "3: tvV is set on line 2 as well; line 3 is read after it, so its initial value "
             "45 replaces 50 of line 2.",
        at + "4: tvV is set on line 2 as well; line 4 is read after it, so its lower bound 2 "
             "replaces 1 of line 2 and its initial value 40 replaces 45 of line 3."}},
      // A line that sets no value replaces none.
      {"tvV, 1, 50,\ntvV, , NA,\n", {1, 50, 1e300},
       {at + "3: tvV is set on line 2 as well; the lines set none of its values differently, "
             "so both are used."}},
      {"tvV, 1, 50, 500\ntvKa, 0.1, 2, 5\n", {1, 50, 500}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    RestoreFixefLowInitHighFromModel();
    const double high0 = ModelBounds("tvV").high;
    TempDir dir;
    CTarvex t;
    t.sFixefFile = dir.Write("inits.csv", head + c.records);
    testing::internal::CaptureStderr();
    t.ApplyFixefFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Expected(c.warnings, t.sFixefFile));
    const Bounds v = ModelBounds("tvV");
    EXPECT_EQ(v.low, c.tvV.low);
    EXPECT_EQ(v.init, c.tvV.init);
    EXPECT_EQ(v.high, c.tvV.high == 1e300 ? high0 : c.tvV.high);
  }
  RestoreFixefLowInitHighFromModel();
}

// A header that names Param, low, init or high twice in one line read the
// first and dropped the cells of the other in silence: the first is still
// read, and each repeat is warned, naming the file, the line, the column and
// both positions. A second "##" line (files put one after the other) adds
// its names after those of the first, which keep the columns of the
// records: one that names them where the first does is said once, and a
// column it names elsewhere is said with the column it is read from (this
// line's columns, never a column the file does not have). Another column
// named twice is no concern: it is not read either way.
TEST(OverrideRepeats, AColumnNamedTwiceIsWarned) {
  const std::string at = "Warning: /fixef file '@', line ";
  const struct {
    std::string text;
    double init;  // of tvV
    std::vector<std::string> warnings;
  } cases[] = {
      {"## Param, init, low, init\ntvV, 45, 1, 40\n", 45,
       {at + "1: column 'init' is named twice, as columns 2 and 4: the first is read, and the "
             "cells of column 4 are not."}},
      {"## Param, low, init, high\ntvV, 1, 45, 500\n## Param, low, init, high\ntvKa, 1, 2, 3\n",
       45,
       {at + "3: this \"##\" line repeats the one of line 1 ('Param', 'low', 'init' and 'high' "
             "in the same columns); the records are read by those columns."}},
      {"## Param, low, init, high\ntvKa, 1, 2, 3\n# next\n## Param, init, low, high\n"
       "tvV, 45, 1, 500\n",
       1,
       {at + "4: column 'init' is column 2 of this \"##\" line, and line 1 names it as column "
             "3: a further \"##\" line adds its names after those before it, so the records "
             "are read with 'init' in column 3.",
        at + "4: column 'low' is column 3 of this \"##\" line, and line 1 names it as column "
             "2: a further \"##\" line adds its names after those before it, so the records "
             "are read with 'low' in column 2."}},
      {"## Param, low\n## init, init\ntvV, 1, 45, 40\n", 45,
       {at + "2: column 'init' is named twice, as columns 1 and 2: the first is read, and the "
             "cells of column 2 are not."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RestoreFixefLowInitHighFromModel();
    TempDir dir;
    CTarvex t;
    t.sFixefFile = dir.Write("inits.csv", c.text);
    testing::internal::CaptureStderr();
    t.ApplyFixefFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Expected(c.warnings, t.sFixefFile));
    EXPECT_EQ(ModelBounds("tvV").init, c.init);
  }
  RestoreFixefLowInitHighFromModel();
  TempDir dir;
  CTarvex t;
  t.sColdefsFile3 = dir.Write("cols3.txt", "param(KEY) init(INI) map(tvV = p1)\n");
  t.sDataFile3 = dir.Write("data3.csv", "## KEY, INI, NOTE, INI, NOTE\np1, 40, a, 45, b\n");
  testing::internal::CaptureStderr();
  t.ProcessFixefOverridesNew();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: /d3 data file '" + t.sDataFile3 +
                "', line 1: column 'INI' is named twice, as columns 2 and 4: the first is read, "
                "and the cells of column 4 are not.\n");
  EXPECT_EQ(ModelBounds("tvV").init, 40);
  RestoreFixefLowInitHighFromModel();
}

// The /d3 pair: a record whose key no map() has, a map() whose key no record
// carries, a map() that repeats the key of an earlier one (its records go
// to the first), and a fixed effect that two records set are each said;
// what is set is what the pair always set.
TEST(OverrideRepeats, D3KeysMapsAndRecordsThatSetNothingOrSetAgain) {
  RestoreFixefLowInitHighFromModel();
  const Bounds km0 = ModelBounds("tvKm");
  TempDir dir;
  CTarvex t;
  t.sColdefsFile3 = dir.Write("cols3.txt",
                              "param(KEY) init(INI)\n"
                              "map(tvV = p1) map(tvKa = p2)\n"
                              "map(tvKm = p1)\n"
                              "map(tvV = p1)\n"
                              "map(K12 = p5) map(tvV = p6)\n");
  t.sDataFile3 = dir.Write("data3.csv",
                           "## KEY, INI\n"
                           "p1, 40\n"
                           "p6, 45\n"
                           "tvKa, 2\n"
                           "p9, 3\n");
  testing::internal::CaptureStderr();
  t.ProcessFixefOverridesNew();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string cols = "Warning: /d3 column definition file '@', line ";
  const std::string data = "Warning: /d3 data file '%', line ";
  EXPECT_EQ(err,
            Expected({cols + "3: map(tvKm = p1) repeats the key 'p1' of map(tvV = p1) on line 2, "
                             "and the records of a key go to the first map() of it: they set "
                             "tvV, not tvKm.",
                      cols + "4: map(tvV = p1) repeats the map() of line 2; it is read once.",
                      data + "3: tvV (key 'p6') is set on line 2 as well; line 3 is read after "
                             "it, so its initial value 45 replaces 40 of line 2.",
                      data + "4: no map() of column definition file '@' has the key 'tvKa', so "
                             "the line is ignored; a key that names a fixed effect sets it only "
                             "through a map() such as map(tvKa = tvKa).",
                      data + "5: no map() of column definition file '@' has the key 'p9', so "
                             "the line is ignored.",
                      cols + "2: map(tvKa = p2): no record of data file '%' has the key 'p2', "
                             "so tvKa keeps its initial value and bounds.",
                      cols + "5: map(K12 = p5): no record of data file '%' has the key 'p5', so "
                             "K12 keeps its initial value and bounds."},
                     t.sColdefsFile3, t.sDataFile3));
  EXPECT_EQ(ModelBounds("tvV").init, 45);
  EXPECT_EQ(ModelBounds("tvKm").init, km0.init);
  RestoreFixefLowInitHighFromModel();
}

// A param(), low(), init() or high() statement given twice: the later one
// is read, as stored pairs may rely on, and the column of the one it
// replaces is said to be unread; the same statement again is read once, and
// said too.
TEST(OverrideRepeats, D3StatementsGivenTwice) {
  TempDir dir;
  CTarvex t;
  t.sDataFile3 = dir.Write("data3.csv", "## KEY, INI, INI2\np1, 40, 45\n");
  t.sColdefsFile3 = dir.Write("cols3.txt",
                              "param(KEY) init(INI)\ninit(INI2) map(tvV = p1)\n"
                              "param( KEY )\n");
  RestoreFixefLowInitHighFromModel();
  testing::internal::CaptureStderr();
  t.ProcessFixefOverridesNew();
  const std::string at = "Warning: /d3 column definition file '" + t.sColdefsFile3 + "', line ";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            at + "2: init(INI2) is a second init() statement: the pair takes its initial values "
                 "from one column, and this one replaces the one before it (line 1: "
                 "init(INI)), whose column is not read.\n" +
                at + "3: param(KEY) repeats the param() statement of line 1; it is read once.\n");
  EXPECT_EQ(ModelBounds("tvV").init, 45);
  RestoreFixefLowInitHighFromModel();
}
