// The reference model theoph on R's Theoph data: predictions against the
// closed form of the one-compartment first-order-absorption model at every
// ODE level built, the subjects' log-likelihoods through the bridge against
// the nlme reference, the Jacobians against central differences of the
// right-hand side, and the model's executable through the built-in sampler.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// Every ODE level. A process keeps the LSODE method flag and the LSODA
// Jacobian type of its first multistep call: the levels with the model's
// Jacobian (2 and 5) come first so that both kinds are exercised.
const int kBuiltOdeLevels[] = {2, 5, 1, 4, 3, 6, 7};

class Theoph : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadedData::Get();
    savedRTol = dOdeRTol;
    savedATol = dOdeATol;
    savedLevel = iODELevel;
  }
  void TearDown() override {
    dOdeRTol = savedRTol;
    dOdeATol = savedATol;
    iODELevel = savedLevel;
  }
  // The subject's predictions at the reference thetas and its reference
  // random effects, through the bridge.
  std::vector<double> Predictions(int index, const std::vector<double>& eta,
                                  std::vector<double>* times = nullptr) {
    return SubjectPredictions(index, ref["theta"], eta, times);
  }
  // Closed form of the model: C(t) = D Ke Ka / (Cl (Ka - Ke)) (e^-Ke t - e^-Ka t).
  static double ClosedForm(double dose, double lKe, double lKa, double lCl, double t) {
    const double ke = std::exp(lKe), ka = std::exp(lKa), cl = std::exp(lCl);
    return dose * ke * ka / (cl * (ka - ke)) * (std::exp(-ke * t) - std::exp(-ka * t));
  }
  Reference ref;
  double savedRTol = 0, savedATol = 0;
  int savedLevel = 0;
};

TEST_F(Theoph, DataSetReadsAsTwelveSubjectsWith132Observations) {
  ASSERT_EQ(nSubjectRecords, 12);
  EXPECT_EQ(TotalObservations(), 132);
  for (double id : ref["subjects"])
    EXPECT_GE(LoadedData::Get().SubjectIndex(std::to_string(static_cast<int>(id))), 0) << id;
}

// R's closed form (SSfol) at the data's times, for every built level: at a
// run's default tolerances (1e-6) within 1e-6 relative (5e-5 for the
// multistep levels 1, 2, 4 and 5), at tolerances of 1e-9 within 1e-7
// relative, and at level 6 within 1e-10 relative whatever the tolerance. (The Runge-Kutta-Verner solver of level 3 is
// within 1e-7 already at the defaults; the Dormand-Prince solver of level 7
// is not, its global error being of the order of the tolerance.) The dose
// given at time 0 is in reference.txt.
TEST_F(Theoph, PredictionsEqualTheClosedFormAtEveryBuiltOdeLevel) {
  const std::vector<double>& theta = ref["theta"];
  struct Case {
    double tolerance, bound;
  };
  const Case cases[] = {{1e-6, 1e-6}, {1e-9, 1e-7}};
  for (const Case& c : cases) {
    dOdeRTol = dOdeATol = c.tolerance;
    for (int level : kBuiltOdeLevels) {
      SetODELevel(&level);
      for (double idValue : ref["subjects"]) {
        const std::string id = std::to_string(static_cast<int>(idValue));
        const int index = LoadedData::Get().SubjectIndex(id);
        ASSERT_GE(index, 0) << id;
        const std::vector<double>& eta = ref["eta_" + id];
        std::vector<double> times;
        const std::vector<double> yp = Predictions(index, eta, &times);
        const std::vector<double>& expected = ref["pred_" + id];
        ASSERT_EQ(yp.size(), expected.size()) << id;
        const double dose = ref.One("dose_" + id);
        for (size_t k = 0; k < yp.size(); ++k) {
          const double closed =
              ClosedForm(dose, theta[0], theta[1] + eta[0], theta[2] + eta[1], times[k]);
          EXPECT_NEAR(closed, expected[k], 1e-12 * std::fabs(expected[k])) << id;
          // The multistep solvers' global error at a tolerance of 1e-6 grows
          // to some ten times the tolerance over a day; the matrix
          // exponential is exact for this linear system up to rounding.
          double bound = c.bound;
          if (c.tolerance > 1e-7 && level != 3 && level != 7) bound = 5e-5;
          if (level == 6) bound = 1e-10;
          EXPECT_NEAR(yp[k], closed, bound * std::fabs(closed))
              << "tolerance " << c.tolerance << " level " << level << " subject " << id
              << " t " << times[k];
        }
      }
    }
  }
}

// The sensitivity equations: dC/deta from the prediction run with
// gradients against central differences of the closed form, through
// Runge-Kutta-Verner, LSODA and the matrix exponential.
TEST_F(Theoph, PredictionGradientsEqualDifferencesOfTheClosedForm) {
  const std::vector<double>& theta = ref["theta"];
  dOdeRTol = dOdeATol = 1e-12;
  for (int level : {3, 5, 6}) {
    SetODELevel(&level);
    const std::string id = "1";
    int index = LoadedData::Get().SubjectIndex(id);
    const std::vector<double>& eta = ref["eta_" + id];
    const double dose = ref.One("dose_" + id);
    std::vector<double> x, dy;
    const int nPred = static_cast<int>(SubjectPredictions(index, theta, eta, &x, &dy).size());
    ASSERT_EQ(nPred, 11);
    const double h = 1e-5;
    for (int k = 1; k < nPred; ++k) {
      const double t = x[k];
      auto at = [&](double dKa, double dCl) {
        return ClosedForm(dose, theta[0], theta[1] + eta[0] + dKa, theta[2] + eta[1] + dCl, t);
      };
      const double dKa = (at(h, 0) - at(-h, 0)) / (2 * h);
      const double dCl = (at(0, h) - at(0, -h)) / (2 * h);
      // The gradient array holds the random effects of each observation in
      // turn: nlKa, nlCl.
      EXPECT_NEAR(dy[2 * k], dKa, 1e-7 * (std::fabs(dKa) + 1e-3))
          << "level " << level << " t " << t;
      EXPECT_NEAR(dy[2 * k + 1], dCl, 1e-7 * (std::fabs(dCl) + 1e-3))
          << "level " << level << " t " << t;
    }
  }
}

// The subjects' log-likelihoods at nlme's estimates and random effects,
// through the bridge's eta objective, against the sums of normal log
// densities in reference.txt (the integration tight enough that the
// comparison shows the model, not the solver's tolerance).
TEST_F(Theoph, SubjectLogLikelihoodsEqualTheReference) {
  dOdeRTol = dOdeATol = 1e-12;
  for (int level : kBuiltOdeLevels) {
    SetODELevel(&level);
    for (double idValue : ref["subjects"]) {
      const std::string id = std::to_string(static_cast<int>(idValue));
      const int index = LoadedData::Get().SubjectIndex(id);
      const double expected = ref.One("subject_ll_" + id);
      const double ll = SubjectLL(index, ref["theta"], ref["eta_" + id]);
      EXPECT_NEAR(ll, expected, 1e-8 * std::fabs(expected))
          << "level " << level << " subject " << id;
    }
  }
}

// -2LL of the whole data set at nlme's estimates, at a run's default
// tolerances: LSODA (levels 4, 5) and the matrix exponential (level 6) agree
// with Dormand-Prince (level 7) within 1e-3, as a fit's objective must.
TEST_F(Theoph, MinusTwoLLAgreesBetweenLevelsAtDefaultTolerances) {
  dOdeRTol = dOdeATol = 1e-6;
  auto minus2LL = [&](int level) {
    SetODELevel(&level);
    double sum = 0;
    for (double idValue : ref["subjects"]) {
      const std::string id = std::to_string(static_cast<int>(idValue));
      sum += SubjectLL(LoadedData::Get().SubjectIndex(id), ref["theta"], ref["eta_" + id]);
    }
    return -2 * sum;
  };
  const double at7 = minus2LL(7);
  for (int level : {4, 5, 6}) EXPECT_NEAR(minus2LL(level), at7, 1e-3) << "level " << level;
}

// The Jacobians against central differences of the right-hand side. The
// infusion rates enter the homogeneous system as rate times the constant-one
// slot, so the differences are taken of f(y) with the rates scaled by y[2].
TEST_F(Theoph, JacobiansEqualCentralDifferencesOfTheRightHandSide) {
  std::vector<double> fixef = ref["theta"];
  double eta[2] = {0.3, -0.2};
  double* saved[6];
  for (int k = 0; k < 6; ++k) saved[k] = args[k];
  args[0] = fixef.data();
  args[5] = eta;
  InitEnable();
  const double irate[2] = {0.4, 0.15};
  for (int n : {3, 5}) {
    const bool grad = n == 5;
    std::vector<double> y = {3.0, 2.0, 1.0, -0.5, 0.7};
    y.resize(n);
    // Deriv works with the structural parameters of the last evaluation.
    EvalSParms(y.data());
    auto rhs = [&](std::vector<double> yy) {
      std::vector<double> r(n), rate(n, 0.0);
      for (int i = 0; i < 2; ++i) rate[i] = irate[i] * yy[2];
      long ln = n;
      double t = 1.0;
      if (grad) GradientDeriv(&ln, &t, yy.data(), r.data(), rate.data());
      else Deriv(&ln, &t, yy.data(), r.data(), rate.data());
      return r;
    };
    std::vector<double> jac(n * n, 99.0), rate(n, 0.0);
    rate[0] = irate[0];
    rate[1] = irate[1];
    int in = n, ml = 0, mu = 0, nrj = n;
    double t = 1.0;
    if (grad) GradientJacobian(&in, &t, y.data(), rate.data(), &ml, &mu, jac.data(), &nrj);
    else Jacobian(&in, &t, y.data(), rate.data(), &ml, &mu, jac.data(), &nrj);
    const double h = 1e-6;
    for (int j = 0; j < n; ++j) {
      std::vector<double> up = y, down = y;
      up[j] += h;
      down[j] -= h;
      const std::vector<double> fu = rhs(up), fd = rhs(down);
      for (int i = 0; i < n; ++i) {
        const double cd = (fu[i] - fd[i]) / (2 * h);
        EXPECT_NEAR(jac[i + j * n], cd, 1e-8 * (std::fabs(cd) + 1))
            << (grad ? "gradient " : "") << "Jacobian (" << i << "," << j << ")";
      }
    }
  }
  for (int k = 0; k < 6; ++k) args[k] = saved[k];
}

// The model's executable through the built-in sampler at each built level:
// it reaches the last pass and writes the random-effect medians of the 12
// subjects (two random effects each).
TEST(TheophExecutable, SamplerRunsToItsEndAtEveryBuiltOdeLevel) {
  for (int level : kBuiltOdeLevels) {
    std::string err;
    EXPECT_EQ(SamplerLastPassLines("/o " + std::to_string(level), &err), 24)
        << "level " << level << "\n" << err;
  }
}

// With the level left to the run the model's linearity selects the matrix
// exponential. The sampler's passes are reported on the console, one line
// each, as an engine's iterations are.
TEST(TheophExecutable, SamplerRunsToItsEndAtTheAutomaticLevel) {
  datatest::TempDir dir;
  const ExeRun r = RunModelExe(dir, "/m 100");
  EXPECT_FALSE(ReadAll(dir.Path("EtaStacked004.csv")).empty()) << r.err;
  EXPECT_EQ(r.out,
            "Sampler (/m 100): random-effect pass 1 of 5 done, medians in EtaStacked000.csv\n"
            "Sampler (/m 100): fixed-effect pass 1 of 4 done\n"
            "Sampler (/m 100): random-effect pass 2 of 5 done, medians in EtaStacked001.csv\n"
            "Sampler (/m 100): fixed-effect pass 2 of 4 done\n"
            "Sampler (/m 100): random-effect pass 3 of 5 done, medians in EtaStacked002.csv\n"
            "Sampler (/m 100): fixed-effect pass 3 of 4 done\n"
            "Sampler (/m 100): random-effect pass 4 of 5 done, medians in EtaStacked003.csv\n"
            "Sampler (/m 100): fixed-effect pass 4 of 4 done\n"
            "Sampler (/m 100): random-effect pass 5 of 5 done, medians in EtaStacked004.csv\n");
}

}  // namespace
