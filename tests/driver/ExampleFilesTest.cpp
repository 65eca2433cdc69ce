// The bundled example (examples/cols.txt, examples/data.csv) reads cleanly
// for the model of this build: every mapping finds its data column and the
// units line gives the model variables their units.
#include <gtest/gtest.h>

#include <string>

#include "ModelAPI.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/JobSequence.h"
#include "driver/Tarvex.h"

// Loads the example's column definitions and data into one state object, using the name lists the
// model supplies, then checks the result in two stages. The first looks for silent reading, the
// table's size and a resolved column per mapping; the second collects units from the same state
// and looks them up by variable name.
TEST(ExampleFiles, ReadForTheModelOfThisBuild) {
  const std::string dir = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  CTarvex state;
  // A reference, not a copy, so that CollectVariableUnits(state) below works on the data read
  // here.
  CReadData& rd = state.rd1;
  ModelNameList covNames, cmtNames, obsNames;
  ModelNameCounts covCounts, cmtCounts, obsCounts;
  std::vector<double> bql;
  CReadData::GetModelCovariatesCompartmentsAndObservations(
      covNames, covCounts, cmtNames, cmtCounts, obsNames, bql, obsCounts);
  testing::internal::CaptureStderr();
  rd.InitColumnMapping(dir + "cols.txt");
  int clock = 0;
  rd.ReadDataFile_Phase1(1, dir + "data.csv", 0, 0, covNames, covCounts,
                         cmtNames, cmtCounts, obsNames, bql, obsCounts, clock);
  rd.InitColumnMappingIndexes(covNames, covCounts, cmtNames, cmtCounts,
                              obsNames, bql, obsCounts);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rd.sErr, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(rd.nRow, 510);
  EXPECT_EQ(rd.nCol, 5);
  // Fatal on mismatch, because the loop below would pass without checking anything on an empty
  // list.
  ASSERT_EQ(rd.colmaps.size(), 5u);
  for (const auto& m : rd.colmaps) {
    // -1 is the failing value, so a mapping that matches none of the four casts keeps -2 and
    // passes.
    int col = -2;
    if (auto* c = dynamic_cast<CColumnMappingCovariate*>(m.get())) col = c->iCol;
    if (auto* o = dynamic_cast<CColumnMappingObservation*>(m.get())) col = o->iCol;
    if (auto* d = dynamic_cast<CColumnMappingDosepoint*>(m.get())) col = d->iAmountCol;
    if (auto* t = dynamic_cast<CColumnMappingTime*>(m.get())) col = t->iCol;
    EXPECT_NE(col, -1) << "mapping of kind " << m->GetType() << " has no column";
  }

  // The units are held outside `state`, so they are cleared here and again at the end to keep
  // tests independent.
  ClearUnits();
  CollectVariableUnits(state);
  char units[MODEL_UNITS_BUFFER_SIZE];
  const std::pair<const char*, const char*> expected[] = {
      {"t", "h"}, {"Aa", "mg"}, {"WT", "kg"}, {"CObs", "mg/L"}};
  for (const auto& e : expected) {
    GetVarUnits(e.first, units);
    EXPECT_STREQ(units, e.second) << e.first;
  }
  ClearUnits();
}
