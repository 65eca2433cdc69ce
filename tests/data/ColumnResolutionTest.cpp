// Column resolution and the checks of mapped names against the model of this
// build (covariate WT; dose points Aa, A1, A2; observation CObs).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataTestUtil.h"
#include "data/ReadData.h"

namespace {

using datatest::ModelLists;

// A dataset with the given column names and the mappings of the text.
void Prepare(CReadData& rd, const std::vector<std::string>& columns,
             const std::string& colDefs, const datatest::TempDir& dir) {
  rd.InitColumnMapping(dir.Write("cols.txt", colDefs));
  ASSERT_EQ("", rd.sErr);
  rd.colNames = columns;
  rd.nCol = (int)columns.size();
}

TEST(ColumnResolution, ModelListsComeFromTheModel) {
  ModelLists m;
  EXPECT_EQ((ModelNameList{"WT"}), m.covNames);
  EXPECT_EQ((ModelNameList{"Aa", "A1", "A2"}), m.cmtNames);
  EXPECT_EQ((ModelNameList{"CObs"}), m.obsNames);
  EXPECT_EQ((std::vector<double>{0.0}), m.obsBqlLimits);
  EXPECT_EQ((ModelNameCounts{0}), m.covCounts);
  EXPECT_EQ((ModelNameCounts{0, 0, 0}), m.cmtCounts);
}

TEST(ColumnResolution, IndexesCountsAndWarnings) {
  datatest::TempDir dir;
  ModelLists m;
  CReadData rd;
  Prepare(rd, {"ID", "TIME", "WT", "DV", "AMT", "WT", "wt", "F"},
          "id(ID) time(TIME) covr(WT = WT () (F = X), wt = wt, age = AGE)\n"
          "dose(Aa = AMT) obs(CObs = DV)\n"
          "obs(CObs = DV, bql = F) event(CObs = F, CObs = G) carry(F)\n"
          "table(file = \"t.csv\", WT)",
          dir);
  // The parser refuses a dose point the model lacks; one made otherwise is
  // still warned about here, and counts for no dose point.
  auto a1 = std::make_shared<CColumnMappingDosepoint2>();
  a1->sDoseName = "a1";
  a1->sAmountColName = "AMT";
  a1->sRateColName = "NOPE";
  rd.colmaps.insert(rd.colmaps.begin() + 6, a1);
  testing::internal::CaptureStderr();
  m.Resolve(rd);
  // A covariate named by a statement of the file is warned with the
  // statement and its line.
  const std::string where = ") in column definition file '" + dir.Path("cols.txt") +
                            "', line 1 names no covariate of the model (its covariates: WT); "
                            "its values are not used.\n";
  EXPECT_EQ("Warning: covariate 'wt' undefined: covr(wt = wt" + where +
                "Warning: covariate 'age' undefined: covr(age = AGE" + where +
                "Warning: dosepoint 'a1' undefined\n",
            testing::internal::GetCapturedStderr());

  auto cov = [&](int i) {
    return static_cast<CColumnMappingCovariate*>(rd.colmaps[i].get());
  };
  EXPECT_EQ(5, cov(2)->iCol);  // the later of two columns named WT
  EXPECT_EQ(7, cov(2)->filter.iCol);
  EXPECT_EQ(6, cov(3)->iCol);  // undefined in the model, still resolved
  EXPECT_EQ(-1, cov(3)->filter.iCol);
  EXPECT_EQ(-1, cov(4)->iCol);
  auto* dose = static_cast<CColumnMappingDosepoint*>(rd.colmaps[5].get());
  EXPECT_EQ(4, dose->iAmountCol);
  EXPECT_EQ(-1, dose->iRateCol);
  auto* dose2 = static_cast<CColumnMappingDosepoint*>(rd.colmaps[6].get());
  EXPECT_EQ(-1, dose2->iRateCol);
  auto* obs = static_cast<CColumnMappingObservation*>(rd.colmaps[7].get());
  EXPECT_EQ(3, obs->iCol);
  EXPECT_EQ(-1, obs->iBQLCol);
  EXPECT_EQ(0.0, obs->dLLOQ);
  auto* obs2 = static_cast<CColumnMappingObservation*>(rd.colmaps[8].get());
  EXPECT_EQ(7, obs2->iBQLCol);
  auto* ev = static_cast<CColumnMappingEvent*>(rd.colmaps[9].get());
  EXPECT_EQ((std::vector<int>{7, -1}), ev->iCols);
  EXPECT_EQ(7, static_cast<CColumnMappingCarry*>(rd.colmaps[10].get())->iCol);
  EXPECT_EQ(0, static_cast<CColumnMappingId*>(rd.colmaps[0].get())->iCols[0]);
  EXPECT_EQ(1, static_cast<CColumnMappingTime*>(rd.colmaps[1].get())->iCol);

  EXPECT_EQ((ModelNameCounts{1}), m.covCounts);
  EXPECT_EQ((ModelNameCounts{1, 0, 0}), m.cmtCounts);
  EXPECT_EQ((ModelNameCounts{2}), m.obsCounts);

  EXPECT_EQ(5, rd.GetCovariateColumnIndex("WT", 1));
  EXPECT_EQ(5, rd.GetCovariateColumnIndex("wt", 0));  // first mapping wins
  EXPECT_EQ(6, rd.GetCovariateColumnIndex("wt", 1));
  EXPECT_EQ(-1, rd.GetCovariateColumnIndex("BMI", 0));
}

TEST(ColumnResolution, CovariateWarningsAfterAllDatasets) {
  datatest::TempDir dir;
  const std::string file = " in column definition file '" + dir.Path("cols.txt") + "', line ";
  const std::string twice = "Warning: covariate 'WT' mapped multiple times: ";
  const std::string rule =
      ". On a data row where more than one of them gives a value, the model takes ";
  const struct {
    const char* mainDefs;
    const char* paramDefs;
    std::string warning;
  } cases[] = {
      {"covr(WT = WT)", "", ""},
      {"time(T)", "", "Warning: covariate 'WT' not mapped\n"},
      // Each statement named, and the column whose value the model keeps.
      {"covr(WT = WT)\nfcovr(WT = T () (F = \"1\"))", "",
       twice + "covr(WT = WT)" + file + "1; fcovr(WT = T)" + file + "2" + rule +
           "the last one's: column T.\n"},
      {"covr(WT = WT)", "covr(WT = WT)",
       twice + "covr(WT = WT)" + file + "1; covr(WT = WT)" + file + "1" + rule +
           "the last one's of its column definition file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mainDefs);
    ModelLists m;
    CReadData main, params;
    Prepare(main, {"WT", "T", "F"}, c.mainDefs, dir);
    Prepare(params, {"WT"}, c.paramDefs, dir);
    m.Resolve(main);
    m.Resolve(params);
    testing::internal::CaptureStderr();
    main.GetWarningsAboutCovariatesCompartmentsAndObservations(
        m.covNames, m.covCounts, m.cmtNames, m.cmtCounts, {&main, &params});
    EXPECT_EQ(c.warning, testing::internal::GetCapturedStderr());
  }
}

}  // namespace
