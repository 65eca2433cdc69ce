// The per-subject tables read back from the six-string record files
// ("IdCarry.csv", "EtaEta.txt", "EtaCov.txt") and the shrinkage by subject,
// on small fixture files in a scratch directory; and the record reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "driver/Tarvex.h"
#include "driver/RunOptions.h"
#include "driver/TarvexOptimization.h"
#include "engine/GlobalVariables.h"
#include "output/SixStringRecord.h"
#include "tests/data/DataTestUtil.h"
#include "tests/report/ReportTestSupport.h"

namespace {

using report_test::ReadText;

// The table writers use fixed file names relative to the current directory, so each test moves
// into a directory of its own and reads and writes there.
class SubjectTables : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // A fatal failure in SetUp keeps the test body from running, so no test writes its files into
    // the directory it was started from.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    // The names are relative, so the files are removed before the directory is changed back. A
    // test makes only some of them; unlink on a missing one just fails, and its result is ignored.
    for (const char* f : {"IniCovr.txt", "IniCarry.txt", "IdEta.txt", "EtaEta.txt",
                          "EtaCov.txt", "IdCarry.csv", "EtaShrinkageBySubject.txt"})
      unlink(f);
    EXPECT_EQ(chdir(old.c_str()), 0);
  }
  // A record as the data input and the text report print it.
  static std::string Rec(const std::string& id5, const std::string& name, double v) {
    char line[512];
    // The first four ids are empty, so id5 alone tells subjects apart in these fixtures. The 15
    // digits round a value such as 1/3, which the expected tables then show as 0.333333333333333.
    std::snprintf(line, sizeof line, "\"\", \"\", \"\", \"\", \"%s\", \"%s\", %.15g \n",
                  id5.c_str(), name.c_str(), v);
    return line;
  }
  // Tells an empty output file from one that was never written; the writers treat empty input and
  // missing input differently.
  static bool Exists(const char* path) { return access(path, F_OK) == 0; }

  datatest::TempDir dir;
  std::string old;
  TarvexOptimization opt{tarvex, tarvex};
};

TEST(SixStringRecordReader, ParsesRecordsAndRefusesBrokenOnesWithoutTouchingOutputs) {
  struct Case {
    std::string line;
    bool ok;
    std::string id5, name;
    double value;
  };
  // Much longer than a usual line buffer, to show that a name is neither cut nor refused for its
  // length.
  const std::string longName(5000, 'n');
  const Case cases[] = {
      {"\"a\", \"b\", \"c\", \"d\", \"e\", \"WT\", 60.5 \n", true, "e", "WT", 60.5},
      {"\"\" \"\" \"\" \"\" \"7\" \"nV\" -1e-3", true, "7", "nV", -1e-3},  // no commas
      {"  \"\",\"\",\"\",\"\",\"q\\\"x\",\"A\\\\B\",2", true, "q\"x", "A\\B", 2},
      {"\"\", \"\", \"\", \"\", \"1\", \"" + longName + "\", 3 \n", true, "1", longName, 3},
      // Values that are not finite, as "%.15g" prints them.
      {"\"\", \"\", \"\", \"\", \"1\", \"nV\", -inf \n", true, "1", "nV", -HUGE_VAL},
      {"\"\", \"\", \"\", \"\", \"1\", \"nV\", INF", true, "1", "nV", HUGE_VAL},
      {"\"\", \"\", \"\", \"\", \"1\", \"nV\", -nan \n", true, "1", "nV", NAN},
      {"\"\", \"\", \"\", \"\", \"1\", \"nV\", nanx", false, "", "", 0},
      {"\"\", \"\", \"\", \"\", \"1\", \"WT\" \n", false, "", "", 0},      // no number
      {"\"\", \"\", \"\", \"\", \"1\", 5 \n", false, "", "", 0},           // five strings
      {"\"\", \"\", \"\", \"\", \"1\", \"WT, 5 \n", false, "", "", 0},     // open quote
      {"", false, "", "", 0},
  };
  for (const Case& c : cases) {
    datatest::TempDir d;
    const std::string path = d.Write("r.txt", c.line);
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Marker values that no case contains: if a refused record had changed an output, the checks
    // in the else branch would see it.
    std::string ids[5] = {"-", "-", "-", "-", "-"}, name = "-";
    double value = -7;
    const int got = GetString6Double(f, ids[0], ids[1], ids[2], ids[3], ids[4], name, value);
    std::fclose(f);
    EXPECT_EQ(got, c.ok ? 1 : 0) << c.line.substr(0, 60);
    // NaN is unequal even to itself, so it is tested with isnan and the case ends before the
    // equality checks.
    if (c.ok && std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(value)) << c.line;
      continue;
    }
    if (c.ok) {
      EXPECT_EQ(ids[4], c.id5);
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_EQ(ids[4], "-");
      EXPECT_EQ(name, "-");
      EXPECT_EQ(value, -7);
    }
  }
}

TEST(SixStringRecordReader, ReportsABrokenLineWithItsFileAndNumberAndReadsOn) {
  datatest::TempDir d;
  const std::string path = d.Write(
      "IdEta.txt", "\"\", \"\", \"\", \"\", \"1\", \"nV\", 1 \ngarbage\n\n"
                   "\"\", \"\", \"\", \"\", \"2\", \"nV\", 2 \n");
  // The file holds a good record, a broken line, a blank line and another good record, so the
  // reader has to step over two lines in a single call.
  SixStringReader in(path.c_str());
  SixStringRecord r;
  // Capturing starts before the first Next(), so the messages of all four calls are collected.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(in.Next(r));
  EXPECT_TRUE(in.Next(r));  // the broken and the blank line passed over
  EXPECT_EQ(r.ids[4], "2");
  EXPECT_FALSE(in.Next(r));
  // Asking again after the end is allowed and gives the same answer.
  EXPECT_FALSE(in.Next(r));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"" + path + "\" line 2 "), std::string::npos) << err;
  EXPECT_EQ(err.find("line 3"), std::string::npos) << err;  // blank: no word
  // The record keeps its last contents when Next() returns false, so a caller must go by the
  // result and not by the record.
  EXPECT_EQ(r.ids[4], "2");
}

// Columns stand in the order in which the names first appear in the file, here WT, AGE, SEX, and a
// name the group does not have leaves an empty field. A row is closed when the ids change, so
// records of one subject must be adjacent to share a row.
TEST_F(SubjectTables, IdCarryHasOneColumnPerNameAndOneRowPerGroup) {
  // Subject 1 has no AGE; subject 2 gives WT twice (the later counts);
  // subject 1 comes back after subject 2 and gets a second row.
  dir.Write("IniCarry.txt", Rec("1", "WT", 60) + Rec("2", "AGE", 41.5) + Rec("2", "WT", 70) +
                                Rec("2", "WT", 71.25) + Rec("1", "SEX", 1));
  opt.OutputIdCarryTable();
  EXPECT_EQ(ReadText("IdCarry.csv"),
            "id1,id2,id3,id4,id5,WT,AGE,SEX\n"
            "\"\",\"\",\"\",\"\",\"1\",60,,\n"
            "\"\",\"\",\"\",\"\",\"2\",71.25,41.5,\n"
            "\"\",\"\",\"\",\"\",\"1\",,,1\n");

  // An empty input still replaces the earlier table, leaving the id columns as the whole header.
  dir.Write("IniCarry.txt", "");
  opt.OutputIdCarryTable();
  EXPECT_EQ(ReadText("IdCarry.csv"), "id1,id2,id3,id4,id5\n");

  unlink("IniCarry.txt");
  // The table of the previous call has to go as well, or the check below would find that one.
  unlink("IdCarry.csv");
  opt.OutputIdCarryTable();
  EXPECT_FALSE(Exists("IdCarry.csv"));
}

// A subject with n random effects gives n * (n - 1) lines: six for the three effects of subject 1,
// none for the single effect of subject 2. The values follow the order of the names, so each pair
// appears a second time with both swapped.
TEST_F(SubjectTables, EtaEtaPairsEachSubjectsRandomEffectsBothWaysWithoutDiagonal) {
  dir.Write("IdEta.txt", Rec("1", "nV", 0.1) + Rec("1", "nCl", -0.2) + Rec("1", "nKa", 0.3) +
                             Rec("2", "nV", 0.5));
  opt.OutputEtaEtaTable();
  const std::string p = "\"\",\"\",\"\",\"\",\"1\",";
  EXPECT_EQ(ReadText("EtaEta.txt"),
            p + "\"nV\",\"nCl\",0.1,-0.2\n" + p + "\"nV\",\"nKa\",0.1,0.3\n" +
                p + "\"nCl\",\"nV\",-0.2,0.1\n" + p + "\"nCl\",\"nKa\",-0.2,0.3\n" +
                p + "\"nKa\",\"nV\",0.3,0.1\n" + p + "\"nKa\",\"nCl\",0.3,-0.2\n");
}

TEST_F(SubjectTables, EtaCovPairsGroupsOfTheSameSubjectOnly) {
  // Covariates of subjects 1, 2, 3; random effects of 1, 3 and 4: subject 2
  // and subject 4 are reported, and 3 still meets its own random effects.
  dir.Write("IniCovr.txt", Rec("1", "WT", 60) + Rec("1", "AGE", 30) + Rec("1", "SEX", 0) +
                               Rec("2", "WT", 80) + Rec("3", "WT", 1.0 / 3));
  dir.Write("IdEta.txt", Rec("1", "nV", 0.1) + Rec("1", "nCl", -0.2) + Rec("3", "nV", 0.7) +
                             Rec("3", "nCl", 0.8) + Rec("4", "nV", 9));
  // The messages about unmatched subjects go to stderr, so it is captured around the call.
  testing::internal::CaptureStderr();
  opt.OutputEtaCovariateTable();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string s1 = "\"\",\"\",\"\",\"\",\"1\",", s3 = "\"\",\"\",\"\",\"\",\"3\",";
  // The random effect is the outer loop and the covariate the inner one: 2 * 3 = 6 lines for
  // subject 1, then 2 * 1 = 2 for subject 3. A covariate of 0, such as SEX, is a value like any
  // other and keeps its line.
  EXPECT_EQ(ReadText("EtaCov.txt"),
            s1 + "\"nV\",\"WT\",0.1,60\n" + s1 + "\"nV\",\"AGE\",0.1,30\n" +
                s1 + "\"nV\",\"SEX\",0.1,0\n" + s1 + "\"nCl\",\"WT\",-0.2,60\n" +
                s1 + "\"nCl\",\"AGE\",-0.2,30\n" + s1 + "\"nCl\",\"SEX\",-0.2,0\n" +
                s3 + "\"nV\",\"WT\",0.7,0.333333333333333\n" +
                s3 + "\"nCl\",\"WT\",0.8,0.333333333333333\n");
  EXPECT_NE(err.find("\"2\" has covariates"), std::string::npos) << err;
  EXPECT_NE(err.find("\"4\" has random effects"), std::string::npos) << err;

  // A model without covariates: nothing to pair and nothing to report.
  dir.Write("IniCovr.txt", "");
  // "IdEta.txt" still holds the subjects from above, so the silence shows that without covariates
  // no subject is reported for having random effects only.
  testing::internal::CaptureStderr();
  opt.OutputEtaCovariateTable();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadText("EtaCov.txt"), "");

  // No random effects: an empty file; no IdEta.txt: no file at all.
  dir.Write("IdEta.txt", "");
  opt.OutputEtaCovariateTable();
  EXPECT_TRUE(Exists("EtaCov.txt"));
  EXPECT_EQ(ReadText("EtaCov.txt"), "");
  unlink("IdEta.txt");
  // Removed together with the input, so that a file found afterwards could only come from this
  // call.
  unlink("EtaCov.txt");
  opt.OutputEtaCovariateTable();
  EXPECT_FALSE(Exists("EtaCov.txt"));
}

// A bootstrap replicate: subject 3 drawn twice, subject 2 not drawn. Each
// draw meets its subject's covariates, and an undrawn subject is no fault.
TEST_F(SubjectTables, EtaCovPairsEveryBootstrapDrawWithItsSubject) {
  // iBootSeed is global and the fixture does not restore it, so the test saves it and puts it back
  // right after the call.
  const int savedSeed = iBootSeed;
  iBootSeed = 5;
  dir.Write("IniCovr.txt", Rec("1", "WT", 60) + Rec("2", "WT", 80) + Rec("3", "WT", 90));
  // The draws come as 3, 1, 3, out of the order of the covariate file. A walk through both files
  // in step would miss some of them; each draw has to look its subject up.
  dir.Write("IdEta.txt", Rec("3", "nV", 0.7) + Rec("1", "nV", 0.1) + Rec("3", "nV", -0.4) +
                             Rec("4", "nV", 9));
  testing::internal::CaptureStderr();
  opt.OutputEtaCovariateTable();
  const std::string err = testing::internal::GetCapturedStderr();
  iBootSeed = savedSeed;
  const std::string s1 = "\"\",\"\",\"\",\"\",\"1\",", s3 = "\"\",\"\",\"\",\"\",\"3\",";
  // Lines follow the order of the draws, and both draws of subject 3 meet the same WT of 90 with
  // their own random effects, 0.7 and -0.4.
  EXPECT_EQ(ReadText("EtaCov.txt"), s3 + "\"nV\",\"WT\",0.7,90\n" + s1 +
                                        "\"nV\",\"WT\",0.1,60\n" + s3 +
                                        "\"nV\",\"WT\",-0.4,90\n");
  EXPECT_EQ(err.find("\"2\" has covariates"), std::string::npos) << err;
  // A draw without covariates is reported in a bootstrap run too; only the opposite case is normal
  // there.
  EXPECT_NE(err.find("\"4\" has random effects"), std::string::npos) << err;
}

TEST_F(SubjectTables, ShrinkageBySubjectHasOneLinePerSubject) {
  GlobalVariables& g = global_variables;
  const int savedNid5 = nid5, savedNEta5 = nEta5;
  nid5 = 3;
  nEta5 = 2;
  g.leneta = 2;
  g.nsub = 2;  // the engine left the third subject without shrinkage
  // The first index is the random effect and the second the subject, both counted from 1. The
  // array has no column for subject 3, so the writer must go by nsub and not read it.
  g.etashrinkbysub.create("etashrinkbysub", 2, 2);
  g.etashrinkbysub(1, 1) = 0.125;
  g.etashrinkbysub(2, 1) = 0.5;
  g.etashrinkbysub(1, 2) = -0.25;
  g.etashrinkbysub(2, 2) = 1;
  opt.OutputEtaBySubject();
  // Each line is one subject, its effects side by side: (1,1) and (2,1) make the first line.
  // Subject 3 gets one nan per random effect, so every line has the same number of fields.
  EXPECT_EQ(ReadText("EtaShrinkageBySubject.txt"),
            "  1 0.125000 0.500000\n  2 -0.250000 1.000000\n  3 nan nan\n");

  // Without random effects the subjects keep their lines, with the number alone.
  nEta5 = 0;
  opt.OutputEtaBySubject();
  EXPECT_EQ(ReadText("EtaShrinkageBySubject.txt"), "  1\n  2\n  3\n");

  // The array and the counts describing it are cleared together, so that later tests find no size
  // without storage behind it.
  g.etashrinkbysub.release("etashrinkbysub");
  g.leneta = g.nsub = 0;
  nid5 = savedNid5;
  nEta5 = savedNEta5;
}

}  // namespace
