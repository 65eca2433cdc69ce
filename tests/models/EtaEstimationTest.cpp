// The per-subject random-effect estimation on each reference model that
// carries marginal approximations in its reference.txt (mode_, laplace_,
// foce_, agq7_ per subject, computed independently by reference.R): the
// eta modes, the Laplace terms with the finite-difference eta Hessian, the
// first-order conditional terms with the linearised Hessian and the 7-point
// adaptive quadrature, at the reference fit's estimates.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engines/conditional/ConditionalRoutines.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

class EtaEstimation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SizeEngine(); }
  void SetUp() override {
    if (!ref.Has("mode_1")) GTEST_SKIP() << "no marginal approximations in reference.txt";
    runs = std::make_unique<TightModelRuns>();
  }
  void TearDown() override { runs.reset(); }
  void Prepare(int engine, int focehess, int norder) {
    PrepareEngine(ref, engine, focehess, norder);
  }
  int Subject(double id) { return EngineSubject(id); }
  double Estimate() {
    int mode = 1;
    double f = NAN;
    estblups(&mode, &f);
    return f;
  }

  Reference ref;
  std::unique_ptr<TightModelRuns> runs;
};

// Modes and Laplace terms (finite-difference Hessian) of every subject, and
// -2 times their sum. The reference takes the exact second derivatives; the
// central differences (step 4.6e-4 max(|eta|, sd)) are off by O(step^2), and
// the modes by the eta minimiser's gradient tolerance: up to 1e-5 a subject
// and 5e-5 in -2LL over grouseticks' 63 locations (forward differences
// were off by 3e-4 a subject, all in one direction).
TEST_F(EtaEstimation, LaplaceModesAndTermsEqualTheReference) {
  Prepare(5, 0, 1);
  const double f = Estimate();
  double total = 0;
  for (double id : ref["subjects"]) {
    const int s = Subject(id);
    const std::string key = std::to_string(static_cast<int>(id));
    const std::vector<double>& mode = ref["mode_" + key];
    for (int k = 1; k <= g.leneta; ++k)
      EXPECT_NEAR(g.etatable(k, s), mode[k - 1], 1e-4) << "subject " << key << " eta " << k;
    const double expected = -ref.One("laplace_" + key);
    EXPECT_NEAR(g.blupllsub(s), expected, 2e-5) << "subject " << key;
    total += expected;
  }
  EXPECT_NEAR(2 * total, ref.One("minus2ll_laplace"), 1e-9 * std::fabs(2 * total));
  EXPECT_NEAR(2 * f, 2 * total, 1e-4);
  EXPECT_EQ(g.iblupopt, 0);
}

// The grid is scaled by the finite-difference Hessian too, but the 7-point
// rule hardly depends on the scale: 1e-6 relative, 2e-6 for the most skewed
// subject of theoph (9).
TEST_F(EtaEstimation, QuadratureOfOrderSevenEqualsTheReference) {
  Prepare(5, 0, 7);
  const double f = Estimate();
  const double tol = allowgaussianfit_() == 1 ? 2e-6 : 1e-6;
  for (double id : ref["subjects"]) {
    const int s = Subject(id);
    const std::string key = std::to_string(static_cast<int>(id));
    const double expected = -ref.One("agq7_" + key);
    EXPECT_NEAR(g.blupllsub(s), expected, tol * std::fabs(expected)) << "subject " << key;
  }
  EXPECT_NEAR(2 * f, ref.One("minus2ll_agq7"), 0.02);
}

// The linearised (first-order conditional) Hessian of a Gaussian model.
TEST_F(EtaEstimation, FirstOrderConditionalTermsEqualTheReference) {
  if (allowgaussianfit_() != 1) GTEST_SKIP() << "not a Gaussian model";
  Prepare(5, 1, 1);
  const double f = Estimate();
  for (double id : ref["subjects"]) {
    const int s = Subject(id);
    const std::string key = std::to_string(static_cast<int>(id));
    const double expected = -ref.One("foce_" + key);
    EXPECT_NEAR(g.blupllsub(s), expected, 1e-4 * std::fabs(expected)) << "subject " << key;
  }
  EXPECT_NEAR(2 * f, ref.One("minus2ll_foce"), 0.01);
}

}  // namespace

namespace {

// A model linear in its random effects (sleepstudy): the Laplace method with
// the linearised Hessian, and with the difference Hessian of a quadratic
// objective, is the exact marginal likelihood, and the modes are the
// conditional modes the reference reports (to the minimiser's gradient
// tolerance, about 2e-4 of the random effect's standard deviation here).
class LinearModelEstimation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SizeEngine(); }
  void SetUp() override {
    if (!ref.Has("subjects") ||
        !ref.Has("subject_marginal_ll_" + std::to_string(static_cast<int>(ref["subjects"][0]))))
      GTEST_SKIP() << "no exact marginal terms";
    runs = std::make_unique<TightModelRuns>();
  }
  void TearDown() override { runs.reset(); }
  Reference ref;
  std::unique_ptr<TightModelRuns> runs;
};

TEST_F(LinearModelEstimation, LaplaceIsTheExactMarginalLikelihood) {
  struct Case {
    int focehess;
    double tolerance;
  };
  for (const Case& c : {Case{1, 1e-8}, Case{0, 1e-6}}) {
    PrepareEngine(ref, 5, c.focehess, 1);
    int mode = 1;
    double f = NAN;
    estblups(&mode, &f);
    for (double id : ref["subjects"]) {
      const int s = EngineSubject(id);
      const std::string key = std::to_string(static_cast<int>(id));
      const std::vector<double>& eta = ref["eta_" + key];
      for (int k = 1; k <= g.leneta; ++k)
        EXPECT_NEAR(g.etatable(k, s), eta[k - 1], 2e-4 * g.stddeveta(k))
            << "subject " << key << " eta " << k;
      const double expected = -ref.One("subject_marginal_ll_" + key);
      EXPECT_NEAR(g.blupllsub(s), expected, c.tolerance * std::fabs(expected))
          << "subject " << key << " Hessian " << c.focehess;
    }
    EXPECT_NEAR(2 * f, ref.One("minus2ll"), 1e-6 * ref.One("minus2ll")) << c.focehess;
  }
}

}  // namespace
