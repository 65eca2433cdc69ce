// The residual columns: population and individual predictions of the
// reference subjects against their deSolve predictions (computed in R), the
// framework's values joined by observation, and the cases where the columns
// would not line up.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>

#include "driver/KeptPredictions.h"
#include "engine/EngineRoutines.h"
#include "tests/report/ReportTestSupport.h"

namespace {

using report_test::OutputRun;

// The residual table's columns, each call's appended.
struct Columns : ResidualTable {
  void Collect() {
    const ResidualTable& t = tarvex.Residuals(7, 1);
    counts.insert(counts.end(), t.counts.begin(), t.counts.end());
    for (auto [to, from] : {std::pair{&ivar, &t.ivar}, {&tad, &t.tad}, {&pred, &t.pred},
                            {&ipred, &t.ipred}, {&dv, &t.dv}, {&ires, &t.ires},
                            {&predse, &t.predse}, {&weight, &t.weight}, {&iwres, &t.iwres},
                            {&wres, &t.wres}, {&cwres, &t.cwres}, {&pcwres, &t.pcwres},
                            {&cdfpcwres, &t.cdfpcwres}, {&cdfdv, &t.cdfdv}})
      to->insert(to->end(), from->begin(), from->end());
    obsNames.insert(obsNames.end(), t.obsNames.begin(), t.obsNames.end());
    whichDose.insert(whichDose.end(), t.whichDose.begin(), t.whichDose.end());
    whichReset.insert(whichReset.end(), t.whichReset.begin(), t.whichReset.end());
  }
  const std::vector<double>* Framework(int c) const {
    const std::vector<double>* cols[7] = {&predse, &iwres, &wres, &cwres,
                                          &pcwres, &cdfpcwres, &cdfdv};
    return cols[c];
  }
};

using ResidualColumns = OutputRun;

// The reference subjects' observations in run order.
std::vector<estim_test::RefObs> AllObservations(
    const std::map<int, std::vector<estim_test::RefObs>>& ref) {
  std::vector<estim_test::RefObs> all = ref.at(1);
  all.insert(all.end(), ref.at(2).begin(), ref.at(2).end());
  return all;
}

TEST_F(ResidualColumns, IndividualPredictionsMatchTheReference) {
  UseReferenceSubjects("1", "2");
  Columns c;
  c.Collect();
  ASSERT_EQ(c.counts, (std::vector<int>{7, 5}));
  const auto all = AllObservations(ref);
  ASSERT_EQ(c.ipred.size(), all.size());
  for (size_t j = 0; j < all.size(); ++j) {
    SCOPED_TRACE(j);
    const estim_test::RefObs& o = all[j];
    EXPECT_NEAR(c.ipred[j], o.pred, 1e-7 * o.pred);
    EXPECT_EQ(c.ivar[j], o.t);
    EXPECT_EQ(c.dv[j], o.y);
    EXPECT_EQ(c.ires[j], o.y - c.ipred[j]);
    // Subject 2's second dose is at 6: later observations count from it.
    const bool second = j >= 7 && o.t > 6;
    EXPECT_EQ(c.tad[j], second ? o.t - 6 : o.t);
    EXPECT_EQ(c.whichDose[j], second ? 2 : 1);
    EXPECT_EQ(c.whichReset[j], 0);
    // Combined error: the weight is sigma^2 / (sigma^2 + (0.1 IPRED)^2).
    const double s2 = 0.4 * 0.4, m = 0.1 * c.ipred[j];
    EXPECT_NEAR(c.weight[j], s2 / (s2 + m * m), 1e-12);
    EXPECT_EQ(c.obsNames[j], "CObs(mg/L)");
    // No engine results: every framework column is missing.
    for (int f = 0; f < 7; ++f) EXPECT_EQ((*c.Framework(f))[j], MISSING_VALUE);
  }
  // The estimates are back in every row.
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(subjects[i].rows[4][k], estim_test::kRefEta[k]);
}

TEST_F(ResidualColumns, PopulationPredictionsSetTheRandomEffectsToZero) {
  // Fixed effects that hold the reference's individual values: with the
  // random effects at zero the population run reproduces the reference.
  const double e[4] = {0.1, -0.2, 0.05, 0.15};  // Vmax, V, Km, Ka
  UseReferenceSubjects("1", "2");
  params[1] = 300 * std::exp(e[0]);
  params[2] = 20 * std::exp(e[2]);
  params[3] = 40 * std::exp(e[1]);
  params[4] = 1.1 * std::exp(e[3]);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) subjects[i].rows[4][k] = 0.3 - 0.2 * k;
  Columns c;
  c.Collect();
  const auto all = AllObservations(ref);
  ASSERT_EQ(c.pred.size(), all.size());
  for (size_t j = 0; j < all.size(); ++j) {
    EXPECT_NEAR(c.pred[j], all[j].pred, 1e-7 * all[j].pred) << j;
    EXPECT_GT(std::fabs(c.ipred[j] - c.pred[j]), 1e-3 * c.pred[j]) << j;
  }
}

TEST_F(ResidualColumns, FrameworkValuesJoinByObservation) {
  UseReferenceSubjects("1", "2");
  // The framework knows one observation less of subject 2 than the run.
  FrameworkValues({7, 4});
  GlobalVariables& g = global_variables;
  const double inf = std::numeric_limits<double>::infinity();
  g.predse(3) = inf;
  g.predse(5) = std::numeric_limits<double>::quiet_NaN();
  g.wiresall(2) = inf;
  Columns c;
  c.Collect();
  ASSERT_EQ(c.predse.size(), 12u);
  for (int f = 0; f < 7; ++f) {
    const double base = 100 * (f + 1);
    const std::vector<double>& col = *c.Framework(f);
    for (int j = 0; j < 12; ++j) {
      SCOPED_TRACE(std::to_string(f) + " " + std::to_string(j));
      if (j == 11)
        EXPECT_EQ(col[j], MISSING_VALUE);  // beyond the framework's count
      else if (f == 0 && (j == 2 || j == 4))
        EXPECT_EQ(col[j], MISSING_VALUE);  // a non-finite PREDSE
      else if (f == 1 && j == 1)
        EXPECT_EQ(col[j], inf);  // other columns pass on what they get
      else
        EXPECT_EQ(col[j], base + j + 1);
    }
  }
}

TEST_F(ResidualColumns, DisagreeingRunsLeaveTheSubjectOut) {
  UseReferenceSubjects("A1", "B2");
  // Subject "A1"'s population run loses its observations at 12 and 24.
  reportModel.dropPopulationObsAfter = 11;
  Columns c;
  testing::internal::CaptureStderr();
  c.Collect();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("subject \"A1\""), std::string::npos) << err;
  EXPECT_NE(err.find("7 observations"), std::string::npos) << err;
  ASSERT_EQ(c.counts, (std::vector<int>{0, 5}));
  const auto& second = ref.at(2);
  ASSERT_EQ(c.ivar.size(), 5u);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(c.ivar[j], second[j].t);
    EXPECT_NEAR(c.ipred[j], second[j].pred, 1e-7 * second[j].pred);
  }
  for (auto* col : {&c.tad, &c.pred, &c.dv, &c.weight, &c.cdfdv})
    EXPECT_EQ(col->size(), 5u);
  EXPECT_EQ(c.obsNames.size(), 5u);
  EXPECT_EQ(c.whichReset.size(), 5u);
}

TEST_F(ResidualColumns, AppendedPerCallAndNothingInABootstrapRun) {
  UseReferenceSubjects("1", "2");
  Columns c;
  c.Collect();
  c.Collect();
  EXPECT_EQ(c.counts, (std::vector<int>{7, 5, 7, 5}));
  EXPECT_EQ(c.ivar.size(), 24u);
  EXPECT_EQ(c.ipred[3], c.ipred[15]);

  Columns boot;
  iBootSeed = 5;
  boot.Collect();
  EXPECT_TRUE(boot.counts.empty());
  EXPECT_TRUE(boot.ivar.empty());
  EXPECT_TRUE(boot.obsNames.empty());
}

}  // namespace

namespace {

// The writers of one run's results share its residual table: inside a
// ResidualTableScope a change of the random effects after the first call
// does not reach the later ones (the table is kept, its prediction runs are
// not made again); outside it every call computes afresh.
TEST_F(ResidualColumns, TableKeptWhileAScopeLives) {
  UseReferenceSubjects("1", "2");
  Columns first, kept, fresh;
  {
    ResidualTableScope scope;
    first.Collect();
    for (int k = 0; k < 4; ++k) subjects[0].rows[4][k] += 0.25;
    kept.Collect();
    EXPECT_EQ(&tarvex.Residuals(7, 1), &tarvex.Residuals(7, 1));
  }
  fresh.Collect();
  EXPECT_EQ(kept.ipred, first.ipred);
  EXPECT_EQ(kept.counts, first.counts);
  EXPECT_EQ(kept.obsNames, first.obsNames);
  ASSERT_EQ(fresh.ipred.size(), first.ipred.size());
  EXPECT_NE(fresh.ipred[0], first.ipred[0]);
  EXPECT_EQ(fresh.ipred[8], first.ipred[8]);  // subject 2 unchanged
}

}  // namespace

namespace {

// A prediction run of subject s (from 0) as the engine's final pass makes
// it, kept for the residual table when keep is set.
struct PredictionRunOf {
  double x[64], tLastDose[64], pred[64], obs[64], varFunc[64];
  int whichDose[64], whichReset[64], whichObs[64], n = 0;
  void Make(int s, bool keep) {
    int capacity = 64;
    if (keep) keepnextprediction_(&capacity);
    setisub_(&s);
    n = 0;
    getpred_(x, tLastDose, whichDose, whichReset, pred, obs, varFunc, whichObs, &n);
  }
  bool Take(int s, int capacity = 64) {
    return TakeKeptPrediction(s, x, tLastDose, whichDose, whichReset, pred, obs, varFunc,
                              whichObs, capacity, &n);
  }
};

// The engine's final pass keeps each subject's runs at its random effects
// and at zero; the residual table takes them where every input is the same
// bit for bit, and runs the subject itself otherwise.
TEST_F(ResidualColumns, RunsOfTheFinalPassStandInOnlyForTheSameInputs) {
  UseReferenceSubjects("1", "2");
  Columns fresh;
  fresh.Collect();
  clearkeptpredictions_();
  NoteMainSigma(0.4);
  PredictionRunOf kept, taken;
  kept.Make(0, true);
  ASSERT_EQ(kept.n, 7);
  ASSERT_TRUE(taken.Take(0));
  EXPECT_EQ(taken.n, 7);
  EXPECT_EQ(std::vector<double>(taken.pred, taken.pred + 7),
            std::vector<double>(kept.pred, kept.pred + 7));
  EXPECT_EQ(std::vector<int>(taken.whichDose, taken.whichDose + 7),
            std::vector<int>(kept.whichDose, kept.whichDose + 7));
  EXPECT_FALSE(taken.Take(1));      // subject 2 has none
  EXPECT_FALSE(taken.Take(0, 6));   // more observations than the room given

  // Any input moved by one unit in the last place: no kept run.
  const double p1 = params[1], row0 = subjects[0].rows[4][0];
  params[1] = std::nextafter(p1, 1e9);
  EXPECT_FALSE(taken.Take(0));
  params[1] = p1;
  subjects[0].rows[4][0] = std::nextafter(row0, 1e9);
  EXPECT_FALSE(taken.Take(0));
  subjects[0].rows[4][0] = row0;
  NoteMainSigma(std::nextafter(0.4, 1.0));
  EXPECT_FALSE(taken.Take(0));
  NoteMainSigma(0.4);
  EXPECT_TRUE(taken.Take(0));
  // A run not asked for is not kept; a cleared store holds none.
  clearkeptpredictions_();
  kept.Make(0, false);
  EXPECT_FALSE(taken.Take(0));

  // Both subjects' runs at their etas and at zero kept: the table is the
  // one its own runs give, bit for bit.
  for (int s = 0; s < 2; ++s) {
    kept.Make(s, true);
    double saved[4];
    std::copy(subjects[s].rows[4], subjects[s].rows[4] + 4, saved);
    std::fill(subjects[s].rows[4], subjects[s].rows[4] + 4, 0.0);
    kept.Make(s, true);
    std::copy(saved, saved + 4, subjects[s].rows[4]);
  }
  // A run of the subjects now would lose subject 1's population
  // observations after 11 h (which no input shows): the kept runs stand in.
  reportModel.dropPopulationObsAfter = 11;
  Columns fromKept;
  fromKept.Collect();
  EXPECT_EQ(fromKept.counts, (std::vector<int>{7, 5}));
  EXPECT_EQ(fromKept.pred, fresh.pred);
  EXPECT_EQ(fromKept.ipred, fresh.ipred);
  EXPECT_EQ(fromKept.ivar, fresh.ivar);
  EXPECT_EQ(fromKept.tad, fresh.tad);
  EXPECT_EQ(fromKept.weight, fresh.weight);
  EXPECT_EQ(fromKept.whichDose, fresh.whichDose);
  clearkeptpredictions_();
  reportModel.dropPopulationObsAfter = -1;
}

}  // namespace
