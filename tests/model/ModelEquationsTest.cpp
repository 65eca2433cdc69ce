// Structural parameters, right-hand side, Jacobian and sensitivities of the
// model of this build, checked against finite differences of its own
// right-hand side and against the equations written out here.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ModelFixture.h"

namespace {

// Slots of the level-5 random effects: 0 Vmax, 1 V, 2 Km, 3 Ka.
enum { kVmax = 0, kV = 1, kKm = 2, kKa = 3 };

// State, infusion rates and the calls into the model that the tests below share. Random effects
// and typical values live in the base fixture's eta and fixef, so a test that changes them must
// let EvalSParms run before it reads a right-hand side.
class EquationsTest : public ModelTest {
 protected:
  // Slots 0 to 2 are the amounts Aa, A1 and A2, slot 3 is the constant one and slots 4 to 12 are
  // the nine sensitivities. It stays all zero, slot 3 included, in tests that don't call
  // Randomise.
  std::vector<double> y = std::vector<double>(13, 0.0);
  std::vector<double> irate = std::vector<double>(4, 0.0);

  // Random but physiological state, random effects and infusion rates.
  void Randomise(std::mt19937& rng) {
    // The sensitivities are drawn with both signs, unlike the amounts. Random effects within 0.6
    // scale a typical value by about 0.55 to 1.82, so V runs from about 27 to 91.
    std::uniform_real_distribution<double> amt(0.0, 500.0), e(-0.6, 0.6), s(-50, 50),
        r(0.0, 20.0);
    for (int i = 0; i < 3; ++i) y[i] = amt(rng);
    y[3] = 1;
    for (int i = 4; i < 13; ++i) y[i] = s(rng);
    for (int k = 0; k < 4; ++k) eta[k] = e(rng);
    for (int i = 0; i < 3; ++i) irate[i] = r(rng);
    // Km comparable to the concentration, so that saturation matters.
    fixef[2] = 5.0;
    // Runs last because the parameters are derived from the fixef and eta values set just above.
    EvalSParms(y.data());
  }
  // Works on a copy, so the caller's state can't change. It doesn't call EvalSParms: a shifted A1
  // acts through Deriv alone, which therefore has to form the concentration from the state it is
  // handed. The result has 13 entries although n is 4, so its tail stays zero unless Deriv writes
  // there.
  std::vector<double> Rhs(const std::vector<double>& at) {
    std::vector<double> r(13, 0.0), yy = at;
    long n = 4;
    double t = 1.5;
    Deriv(&n, &t, yy.data(), r.data(), irate.data());
    return r;
  }
  // Same call pattern as Rhs with all 13 equations, which makes the two results comparable entry
  // by entry in slots 0 to 3.
  std::vector<double> GradRhs(const std::vector<double>& at) {
    std::vector<double> r(13, 0.0), yy = at;
    long n = 13;
    double t = 1.5;
    GradientDeriv(&n, &t, yy.data(), r.data(), irate.data());
    return r;
  }
};

TEST_F(EquationsTest, StructuralParametersFollowTypicalValuesAndRandomEffects) {
  // Four different values, so that a swapped slot shows up. They give V = 50 * exp(-0.2), about
  // 40.94, and so C = 120 / 40.94, about 2.93.
  eta[kVmax] = 0.1;
  eta[kV] = -0.2;
  eta[kKm] = 0.3;
  eta[kKa] = -0.4;
  y[1] = 120;
  EvalSParms(y.data());
  struct Row {
    const char* name;
    double want;
  } rows[] = {{"Vmax", 4000 * std::exp(0.1)}, {"V", 50 * std::exp(-0.2)},
              {"Km", 4000 * std::exp(0.3)},   {"Ka", 1.2 * std::exp(-0.4)},
              {"C", 120 / (50 * std::exp(-0.2))}};
  for (const Row& r : rows) {
    double v = 0;
    // The return value tells whether the name is known. ASSERT stops here on an unknown name, as v
    // would then still be the 0 it started with.
    ASSERT_EQ(GetVarValue(r.name, &v, y.data()), 1) << r.name;
    EXPECT_NEAR(v, r.want, 1e-12 * r.want) << r.name;
  }
  // The random effects by name, in the same slots.
  const char* etaNames[4] = {"nVmax", "nV", "nKm", "nKa"};
  for (int k = 0; k < 4; ++k) {
    double v = 0;
    EXPECT_EQ(GetVarValue(etaNames[k], &v, y.data()), 1);
    EXPECT_EQ(v, eta[k]) << etaNames[k];
  }
  double v = -1;
  // CEps is a theta but can't be read by name. A refused name leaves the output as it was, hence
  // the preset of -1.
  EXPECT_EQ(GetVarValue("CEps", &v, y.data()), 0);
  EXPECT_EQ(GetVarValue("nothing", &v, y.data()), 0);
  EXPECT_EQ(v, -1);
  // The 70 was set by the fixture's SetUp.
  EXPECT_EQ(GetVarValue("WT", &v, y.data()), 1);
  EXPECT_EQ(v, 70);
  EXPECT_EQ(GetVarValue("A1", &v, y.data()), 1);
  EXPECT_EQ(v, 120);
  EXPECT_TRUE(IsOK());
}

TEST_F(EquationsTest, NamedWritesGoThroughIndirectionAndRandomEffectSlots) {
  double v = 60;
  // tvV is theta 3 while its random effect nV is slot 1, so the two numberings must not be mixed.
  SetVarValue("tvV", &v, y.data());
  EXPECT_EQ(fixef[3], 60);
  v = 0.25;
  SetVarValue("nKm", &v, y.data());
  EXPECT_EQ(eta[kKm], 0.25);
  v = 9;
  SetVarValue("A2", &v, y.data());
  EXPECT_EQ(y[2], 9);
  // The read evaluates again with the nKm just written: 4000 * exp(0.25) is about 5136, with no
  // EvalSParms call in between.
  GetVarValue("Km", &v, y.data());
  EXPECT_NEAR(v, 4000 * std::exp(0.25), 1e-9);
  v = 1;
  _set_var_value("CEps", &v, y.data());  // not writable by name
  EXPECT_EQ(fixef[7], 0.5);
}

TEST_F(EquationsTest, FirstValuesOfTheSubjectAreRestoredAtItsEnd) {
  // The values of this first evaluation, V = 50 and WT = 70, are the ones EndSubject must bring
  // back, so it has to come before the changes below.
  EvalSParms(y.data());
  double v1 = 0;
  GetVarValue("V", &v1, y.data());
  SetCovariate(2, "WT", 80);
  eta[kV] = 0.5;
  EvalSParms(y.data());
  EndSubject(0);
  // A null state skips the evaluation, so these read what EndSubject left.
  double wt = 0;
  GetVarValue("WT", &wt, nullptr);
  EXPECT_EQ(wt, 70);
  double v = 0;
  GetVarValue("V", &v, nullptr);
  EXPECT_EQ(v, v1);
}

TEST_F(EquationsTest, MissingCovariateFailsTheSubject) {
  // A second InitSubject drops the covariate that SetUp supplied, so the evaluation below finds WT
  // unset.
  InitSubject();
  EXPECT_TRUE(IsOK());
  EvalSParms(y.data());
  EXPECT_FALSE(IsOK());
  EXPECT_STREQ(GetErrorMsg(), "Covariate 'WT' not set");
  // The null state makes the evaluation return at once.
  ok = 1;
  // The flag and the message are separate state. Both are reset by hand so that the null call can
  // be seen to set neither.
  ClearErrorMsg();
  EvalSParms(nullptr);
  EXPECT_TRUE(IsOK());
  EXPECT_FALSE(IsErrorMessageSet());
}

TEST_F(EquationsTest, CovariateIntervalRecordTakesFirstOrSecondValue) {
  // The last argument picks the value: 1 takes the first, 71, and 0 takes the second, 75. The
  // reads pass a null state so that they return the stored covariate without an evaluation.
  SetCovariateInterp(0, "WT", 71, 2, 75, 1);
  double v = 0;
  GetVarValue("WT", &v, nullptr);
  EXPECT_EQ(v, 71);
  SetCovariateInterp(0, "WT", 71, 2, 75, 0);
  GetVarValue("WT", &v, nullptr);
  EXPECT_EQ(v, 75);
  SetCovariate(0, "HT", 180);  // unknown names are ignored
  // The first value is the 70 from SetUp, so neither 71 nor 75 survives the end of the subject.
  EndSubject(0);
  GetVarValue("WT", &v, nullptr);
  EXPECT_EQ(v, 70);
}

TEST_F(EquationsTest, RightHandSideIsTheWrittenOutSystem) {
  std::mt19937 rng(7);
  Randomise(rng);
  const double Vmax = 4000 * std::exp(eta[kVmax]), V = 50 * std::exp(eta[kV]);
  // The typical Km is 5 here, not 4000, because Randomise overwrites fixef[2].
  const double Km = 5 * std::exp(eta[kKm]), Ka = 1.2 * std::exp(eta[kKa]);
  const double C = y[1] / V;
  const std::vector<double> r = Rhs(y);
  EXPECT_NEAR(r[0], -Ka * y[0] + irate[0], 1e-10);
  // The factors 2 and 3 are K12 and K21. The tolerance is wider than for the neighbours because
  // the saturable term can reach thousands.
  EXPECT_NEAR(r[1], Ka * y[0] - 2 * y[1] + 3 * y[2] - Vmax * C / (Km + C) + irate[1], 1e-9);
  EXPECT_NEAR(r[2], 2 * y[1] - 3 * y[2] + irate[2], 1e-10);
  EXPECT_EQ(r[3], 0.0);
}

TEST_F(EquationsTest, JacobianEqualsCentralDifferencesOfDeriv) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 20; ++trial) {
    Randomise(rng);
    int n = 4, nrj = 4, lo = 0, mu = 0;
    double t = 1.5;
    // Preset to -99 so that an element the Jacobian fails to write is noticed, zeros included.
    std::vector<double> jac(16, -99.0);
    Jacobian(&n, &t, y.data(), irate.data(), &lo, &mu, jac.data(), &nrj);
    for (int j = 0; j < 4; ++j) {
      // The step grows with the state: an amount of 500 is moved by 0.005, while a value below 1
      // is moved by 1e-5.
      const double h = 1e-5 * std::max(1.0, std::fabs(y[j]));
      std::vector<double> yp = y, ym = y;
      yp[j] += h;
      ym[j] -= h;
      const std::vector<double> fp = Rhs(yp), fm = Rhs(ym);
      for (int i = 0; i < 4; ++i) {
        // The constant-one column carries the infusion rates (the right-hand
        // side adds them without the factor of that slot).
        const double want = (j == 3) ? (i < 3 ? irate[i] : 0.0) : (fp[i] - fm[i]) / (2 * h);
        // Storage is column by column. Row 1, column 2 is element 1 + 4 * 2 = 9 and should be K21
        // = 3, the effect of A2 on A1.
        EXPECT_NEAR(jac[i + 4 * j], want, 1e-6 * (1 + std::fabs(want)))
            << "trial " << trial << " (" << i << "," << j << ")";
      }
    }
  }
}

TEST_F(EquationsTest, SensitivitiesEqualJacobianTimesSPlusDifferencesByEta) {
  std::mt19937 rng(23);
  // Sensitivity slot -> (state, random effect).
  const int stateOf[9] = {1, 2, 1, 2, 1, 2, 0, 1, 2};
  // Aa depends on Ka alone, so the other three random effects have no sensitivity of Aa: 2 + 2 + 2
  // + 3 gives nine slots.
  const int etaOf[9] = {kVmax, kVmax, kV, kV, kKm, kKm, kKa, kKa, kKa};
  for (int trial = 0; trial < 20; ++trial) {
    Randomise(rng);
    const std::vector<double> g = GradRhs(y);
    const std::vector<double> f = Rhs(y);
    // Adding the sensitivities must not alter the four plain equations.
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(g[i], f[i]);

    // J by central differences of Deriv over the three compartments.
    double J[3][3];
    // Slot 3 is left out because the constant one doesn't depend on a random effect.
    for (int j = 0; j < 3; ++j) {
      const double h = 1e-5 * std::max(1.0, std::fabs(y[j]));
      std::vector<double> yp = y, ym = y;
      yp[j] += h;
      ym[j] -= h;
      const std::vector<double> fp = Rhs(yp), fm = Rhs(ym);
      for (int i = 0; i < 3; ++i) J[i][j] = (fp[i] - fm[i]) / (2 * h);
    }
    // df/deta by central differences, re-evaluating the parameters.
    double dfde[3][4];
    for (int k = 0; k < 4; ++k) {
      const double e0 = eta[k], h = 1e-6;
      eta[k] = e0 + h;
      EvalSParms(y.data());
      const std::vector<double> fp = Rhs(y);
      eta[k] = e0 - h;
      EvalSParms(y.data());
      const std::vector<double> fm = Rhs(y);
      // Restoring eta isn't enough: without the evaluation that follows, the parameters would stay
      // at the shifted value for the next step.
      eta[k] = e0;
      EvalSParms(y.data());
      for (int i = 0; i < 3; ++i) dfde[i][k] = (fp[i] - fm[i]) / (2 * h);
    }
    for (int s = 0; s < 9; ++s) {
      const int k = etaOf[s], row = stateOf[s];
      // The sensitivity equation is S' = J * S + df/deta. For slot 7 (A1 by nKa) this is
      // dfde[1][3] plus J[1][0] * y[10], J[1][1] * y[11] and J[1][2] * y[12].
      double want = dfde[row][k];
      // S of every state for this random effect (absent slots are zero).
      for (int col = 0; col < 3; ++col) {
        for (int s2 = 0; s2 < 9; ++s2) {
          if (etaOf[s2] == k && stateOf[s2] == col) want += J[row][col] * y[4 + s2];
        }
      }
      EXPECT_NEAR(g[4 + s], want, 1e-5 * (1 + std::fabs(want))) << "trial " << trial << " slot "
                                                               << s;
    }
  }
}

// The rows of the sensitivities also change with A1 through the saturable term, so this covers
// second derivatives that the 4 by 4 Jacobian doesn't contain.
TEST_F(EquationsTest, GradientJacobianEqualsCentralDifferencesOfGradientDeriv) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 10; ++trial) {
    Randomise(rng);
    int n = 13, nrj = 13, lo = 0, mu = 0;
    double t = 1.5;
    std::vector<double> jac(169, -99.0);
    GradientJacobian(&n, &t, y.data(), irate.data(), &lo, &mu, jac.data(), &nrj);
    for (int j = 0; j < 13; ++j) {
      const double h = 1e-5 * std::max(1.0, std::fabs(y[j]));
      std::vector<double> yp = y, ym = y;
      yp[j] += h;
      ym[j] -= h;
      const std::vector<double> fp = GradRhs(yp), fm = GradRhs(ym);
      for (int i = 0; i < 13; ++i) {
        // Rows 4 to 12 expect zero in column 3, as infusion rates don't enter the sensitivity
        // equations.
        const double want = (j == 3) ? (i < 3 ? irate[i] : 0.0) : (fp[i] - fm[i]) / (2 * h);
        EXPECT_NEAR(jac[i + 13 * j], want, 1e-6 * (1 + std::fabs(want)))
            << "trial " << trial << " (" << i << "," << j << ")";
      }
    }
  }
}

TEST_F(EquationsTest, RandomEffectExponentialsAreCachedPerSlot) {
  // A changed random effect must reach the parameter, an unchanged one is
  // served from the cache with the same value.
  eta[kKa] = 0.2;
  EvalSParms(y.data());
  double ka1 = 0;
  GetVarValue("Ka", &ka1, y.data());
  eta[kKa] = -0.2;
  double ka2 = 0;
  // No EvalSParms call follows the change of eta, so the read itself must notice it. A stale
  // exponential would give about 1.466 instead of 0.982.
  GetVarValue("Ka", &ka2, y.data());
  EXPECT_NEAR(ka1, 1.2 * std::exp(0.2), 1e-14);
  EXPECT_NEAR(ka2, 1.2 * std::exp(-0.2), 1e-14);
}

TEST_F(EquationsTest, AdvanceMapsTheOdeLevelAndReEvaluates) {
  struct Row {
    int requested, used;
  } rows[] = {{-1, 3}, {0, 3}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
              {5, 5},  {6, 3}, {7, 7}, {8, 3}, {10, 3}};
  // Levels 1 to 5 and 7 pass through unchanged; the other requests in the table, such as 0, 6 and
  // 10, become 3.
  for (const Row& r : rows) {
    OdeCalls().clear();
    double t0 = 2.5;
    Advance(1, r.requested, &t0, 0.75, 1, y.data());
    ASSERT_EQ(OdeCalls().size(), 1u);
    EXPECT_EQ(OdeCalls()[0].level, r.used) << "requested " << r.requested;
    EXPECT_EQ(OdeCalls()[0].t0, 2.5);
    EXPECT_EQ(OdeCalls()[0].dt, 0.75);
    EXPECT_EQ(OdeCalls()[0].bGenGradients, 1);
  }
  // Advance re-evaluates C from the state the integration left.
  y[1] = 100;
  double t0 = 0;
  Advance(0, 3, &t0, 1, 1, y.data());
  double c = 0;
  // The null state returns the stored C, so 2 can only come from the evaluation inside Advance.
  // The recording driver leaves y alone, so A1 is still 100.
  GetVarValue("C", &c, nullptr);
  EXPECT_DOUBLE_EQ(c, 100.0 / 50.0);
}

TEST_F(EquationsTest, GammaDelayBuildingBlocks) {
  // c_i = -c_{i-1} (shape - i) / i: shape 2.5 gives 1, -1.5, 0.375.
  double x[3] = {2, 4, 8};
  // The sum is 2 - 6 + 3 = -1.
  EXPECT_DOUBLE_EQ(calc_sum_x(3, 2.5, x), 2 - 1.5 * 4 + 0.375 * 8);
  SetModelTime(2);
  double R[2], ir[2] = {0.5, 0.25};
  gamma_deriv(2, 3, 0, 0.1, x, R, ir);
  // The expected values are 0.5 + 3 - 0.2 = 3.3 here and 0.25 + 3 - 2.4 = 0.85 for the second
  // equation.
  EXPECT_DOUBLE_EQ(R[0], 0.5 + 3 - 0.1 * 2);
  EXPECT_DOUBLE_EQ(R[1], 0.25 + 3 - (1 / 2.0 + 0.1) * 4);
}

}  // namespace
