// The subject likelihood objectives: the total objective over the subject
// records against the deSolve reference, the eta objectives with and without
// the random-effect prior (by method), their gradient, and the failure
// values; the multivariate normal log density against hand-computed values.
#include <cmath>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "eval/LikelihoodObjectives.h"
#include "tests/estim/EstimTestSupport.h"

using namespace estim_test;

namespace {

constexpr double kLog2Pi = 1.8378770664093456;

TEST(MVNLogDensity, HandComputedValuesAndNonPositiveDeterminants) {
  double zero[1] = {0}, one[1] = {1};
  EXPECT_DOUBLE_EQ(GetMVNLogDensity(1, zero, 1.0, one), -0.9189385332046728);
  // ainv = [[2, .5], [.5, 1]], x = (1, -2): x' ainv x = 2 - 2 + 4 = 4.
  double x[2] = {1, -2}, ainv[4] = {2, 0.5, 0.5, 1};
  EXPECT_DOUBLE_EQ(GetMVNLogDensity(2, x, 0.25, ainv),
                   -0.5 * (2 * kLog2Pi + std::log(0.25) + 4));
  for (double det : {0.0, -1.0, std::nan("")}) {
    const double v = GetMVNLogDensity(2, x, det, ainv);
    EXPECT_EQ(v, 0.0) << det;
    EXPECT_TRUE(std::signbit(v)) << det;
  }
  double g[2];
  GetMVNLogDensityGrad(2, x, ainv, g);
  EXPECT_DOUBLE_EQ(g[0], -(2 * 1 + 0.5 * -2));
  EXPECT_DOUBLE_EQ(g[1], -(0.5 * 1 + 1 * -2));
}

class ObjectivesTest : public EstimRun {
 protected:
  // The engine's current thetas and a diagonal omega, as an engine holds
  // them; the eta objectives fetch both.
  void SetEngineState(const std::vector<double>& variances) {
    GlobalVariables& g = global_variables;
    g.theta.create("theta", 8);
    for (int i = 0; i < 8; ++i) g.theta(i + 1) = kRefFixef[i];
    const int n = static_cast<int>(variances.size());
    g.leneta = n;
    g.omega.create("omega", n, n);
    g.omegainv.create("omegainv", n, n);
    g.omegalchol.create("omegalchol", n, n);
    for (int i = 1; i <= n; ++i) {
      g.omega(i, i) = variances[i - 1];
      g.omegainv(i, i) = 1 / variances[i - 1];
      g.omegalchol(i, i) = std::sqrt(variances[i - 1]);
    }
    engineState = true;
  }
  void TearDown() override {
    if (engineState) {
      GlobalVariables& g = global_variables;
      g.theta.release("theta");
      g.omega.release("omega");
      g.omegainv.release("omegainv");
      g.omegalchol.release("omegalchol");
      g.leneta = 0;
    }
    EstimRun::TearDown();
  }
  // The prior of the reference etas under SetEngineState's omega.
  static double Prior(const std::vector<double>& variances) {
    double logDet = 0, q = 0;
    for (size_t i = 0; i < variances.size(); ++i) {
      logDet += std::log(variances[i]);
      q += kRefEta[i] * kRefEta[i] / variances[i];
    }
    return -0.5 * (4 * kLog2Pi + logDet + q);
  }
  bool engineState = false;
};

TEST_F(ObjectivesTest, TotalObjectiveIsTheSumOfTheSubjectsMinusLogLikelihoods) {
  UseSubjects({1, 2});
  const double expected = -(RefLL(ref.at(1)) + RefLL(ref.at(2)));
  std::vector<double> theta = kRefFixef;
  // Another value in the vector: the call puts the thetas in and back.
  params[1] = 999;
  int n = 8;
  double f = 0;
  FCNTHETA(&n, theta.data(), &f);
  EXPECT_NEAR(f, expected, 1e-6 * std::fabs(expected));
  EXPECT_EQ(params[1], 999);
  double f1 = 0;
  fcntheta1_(&n, theta.data(), &f1);
  EXPECT_EQ(f1, f);
  EXPECT_EQ(iSubj, 2);
}

TEST_F(ObjectivesTest, NonFiniteThetaIsReportedByNameBeforeAnySubjectRuns) {
  UseSubjects({1});
  std::vector<double> theta = kRefFixef;
  theta[2] = std::nan("");
  int n = 8;
  double f = -1;
  try {
    FCNTHETA(&n, theta.data(), &f);
    FAIL() << "no exception";
  } catch (const CModelException* e) {
    EXPECT_STREQ(e->GetErrorMessage(), "error estimating theta: infinite tvKm");
  }
  EXPECT_EQ(f, -1);
  EXPECT_EQ(params[2], kRefFixef[2]);
}

// A failed subject (the model's OK flag cleared) ends the evaluation with
// the model's message prefixed by the subject's id text; without a message
// the objective gives the failure value and puts the thetas back.
TEST_F(ObjectivesTest, FailedSubjectIsReportedOrGivesTheFailureValue) {
  UseSubjects({1, 2});
  if (tarvex.nIds == 0) {
    tarvex.InsertSubjectAt("\x7f\x7f\x7f\x7f", 0);
    tarvex.InternSubjectIdString("1");
    tarvex.InternSubjectIdString("2");
  }
  std::vector<double> theta = kRefFixef;
  theta[1] = 77;
  int n = 8;
  double f = 0;
  // The failure comes at the first observation of the first subject.
  struct FailAtObservation : ModelCallbackTable {
    int* flag = nullptr;
    const char* message = nullptr;
    void OnObserve(double, double, const char*, int, double, double, double,
                   double, double, int) override {
      if (message) SetErrorMsg(message);
      *flag = 0;
    }
  } failing;
  failing.flag = &bOK;
  failing.message = "boom";
  SetCallbacks(&failing);
  try {
    FCNTHETA(&n, theta.data(), &f);
    ADD_FAILURE() << "no exception; f = " << f;
  } catch (const CModelException* e) {
    EXPECT_STREQ(e->GetErrorMessage(), "Subject \"1\": boom");
  }
  ClearErrorMsg();
  failing.message = nullptr;
  params[1] = 5;
  FCNTHETA(&n, theta.data(), &f);
  SetCallbacks(nullptr);
  EXPECT_EQ(f, kObjectiveFailure);
  EXPECT_EQ(params[1], 5);
  EXPECT_EQ(iSubj, 0);
}

// Id texts "1", "2", ... for the level-5 indices 0, 1, ... of UseSubjects.
void NameSubjects() {
  if (tarvex.nIds == 0) {
    tarvex.InsertSubjectAt("\x7f\x7f\x7f\x7f", 0);
    tarvex.InternSubjectIdString("1");
    tarvex.InternSubjectIdString("2");
  }
}

// Fails the run of one subject (by level-5 index) as soon as it starts,
// with or without a model message.
struct FailSubjectAtStart : ModelCallbackTable {
  int failing = -1;
  const char* message = nullptr;
  void OnId(const SubjectId& id) override {
    if (id.data[4] != failing) return;
    if (message) SetErrorMsg(message);
    NotOK();
  }
};

// Plain (fcneta_) and gradient (fcndfdeta_) eta objectives of the current
// subject at the reference etas.
struct EtaCall {
  const char* name;
  bool gradient;
};
const EtaCall kEtaCalls[] = {{"fcneta_", false}, {"fcndfdeta_", true}};

double CallEta(const EtaCall& c, double* grad) {
  int n = 4;
  std::vector<double> x = kRefEta;
  double f = 0;
  if (c.gradient) {
    fcndfdeta_(&n, x.data(), &f, grad);
  } else {
    fcneta_(&n, x.data(), &f);
  }
  return f;
}

// A subject that cannot be evaluated fails the same way with and without
// gradients: its stored message ends the evaluation naming the subject, and
// without a message the objective gives the failure value (and a zero
// gradient); its eta row is left as it was.
TEST_F(ObjectivesTest, FailedSubjectFailsAlikeWithAndWithoutGradients) {
  UseSubjects({kSubjectWithoutCovariate, 1});
  NameSubjects();
  SetEngineState({0.04, 0.09, 0.16, 0.25});
  iMethod = 3;
  FailSubjectAtStart failing;
  for (const EtaCall& c : kEtaCalls) {
    // The subject without its covariate: the model's message.
    int zero = 0;
    setisub_(&zero);
    double grad[4] = {1, 1, 1, 1};
    try {
      const double f = CallEta(c, grad);
      ADD_FAILURE() << c.name << ": no exception; f = " << f;
    } catch (const CModelException* e) {
      EXPECT_STREQ(e->GetErrorMessage(), "Subject \"1\": Covariate 'WT' not set")
          << c.name;
    }
    // A failure without a message: the failure value.
    int one = 1;
    setisub_(&one);
    failing.failing = 1;
    SetCallbacks(&failing);
    grad[0] = grad[1] = grad[2] = grad[3] = 1;
    const double f = CallEta(c, grad);
    SetCallbacks(nullptr);
    EXPECT_EQ(f, kObjectiveFailure) << c.name;
    if (c.gradient) {
      for (double g : grad) EXPECT_EQ(g, 0.0) << c.name;
    }
    for (int j = 0; j < 4; ++j) EXPECT_EQ(subjects[1].rows[4][j], kRefEta[j]);
  }
}

// One failed subject must not fail the ones evaluated after it: each
// evaluation starts with the run's OK flag set.
TEST_F(ObjectivesTest, SubjectAfterAFailedOneGivesItsOwnLikelihood) {
  UseSubjects({kSubjectWithoutCovariate, 2});
  NameSubjects();
  SetEngineState({0.04, 0.09, 0.16, 0.25});
  iMethod = 3;  // no prior: the objective is the subject's -LL
  const double expected = -RefLL(ref.at(2));
  for (const EtaCall& c : kEtaCalls) {
    int zero = 0, one = 1;
    setisub_(&zero);
    double grad[4];
    EXPECT_THROW(CallEta(c, grad), CModelException*) << c.name;
    setisub_(&one);
    EXPECT_NEAR(CallEta(c, grad), expected, 1e-6 * std::fabs(expected)) << c.name;
  }
  // The same after a failure without a message, and for the total objective.
  FailSubjectAtStart failing;
  failing.failing = 0;
  SetCallbacks(&failing);
  int n = 8;
  double f = 0;
  FCNTHETA(&n, params.data(), &f);
  EXPECT_EQ(f, kObjectiveFailure);
  SetCallbacks(nullptr);
  for (const EtaCall& c : kEtaCalls) {
    int one = 1;
    setisub_(&one);
    double grad[4];
    EXPECT_NEAR(CallEta(c, grad), expected, 1e-6 * std::fabs(expected)) << c.name;
  }
}

// A bootstrap replicate is what the engines see: the total objective is
// taken over the drawn subjects, a subject drawn twice counting twice.
TEST_F(ObjectivesTest, BootstrapObjectiveIsTakenOverTheDrawnSubjects) {
  bool sawRepeat = false;
  for (int seed : {1, 2, 3, 4, 5, 6}) {
    iBootSeed = seed;
    UseSubjects({1, 2, 2});
    const int stream2Ids[3] = {1, 2, 2};
    double expected = 0;
    std::vector<int> drawn;
    for (int i = 0; i < 3; ++i) {
      drawn.push_back(subjects[i].id.data[4]);
      expected -= RefLL(ref.at(stream2Ids[subjects[i].id.data[4]]));
    }
    sawRepeat |= drawn[0] == drawn[1] || drawn[1] == drawn[2] ||
                 drawn[0] == drawn[2];
    // Every record has a random-effect row of its own.
    EXPECT_NE(subjects[0].rows[4], subjects[1].rows[4]);
    EXPECT_NE(subjects[1].rows[4], subjects[2].rows[4]);
    EXPECT_EQ(subjects[2].rows[4], eta + 2 * nEta5);
    int n = 8, nSubj = 0, nObs = 0;
    double f = 0, maxTime = -1;
    FCNTHETA(&n, params.data(), &f);
    EXPECT_NEAR(f, expected, 1e-6 * std::fabs(expected)) << "seed " << seed;
    CountRecordSubjObs(nSubj, nObs, maxTime);
    int expectedObs = 0;
    for (int id : drawn) expectedObs += ref.at(stream2Ids[id]).size();
    EXPECT_EQ(nSubj, 3);
    EXPECT_EQ(nObs, expectedObs);
  }
  EXPECT_TRUE(sawRepeat) << "no seed drew a subject twice";
}

// fcneta_ evaluates nEta5 etas of the current subject whatever count the
// engine passes, and adds the prior exactly for methods 1, 2, 5, 6, 7, 9
// and 100; it leaves the eta row as it was and the engine's thetas in place.
TEST_F(ObjectivesTest, EtaObjectiveAddsThePriorForTheListedMethodsOnly) {
  UseSubjects({1, 2});
  const std::vector<double> variances{0.04, 0.09, 0.16, 0.25};
  SetEngineState(variances);
  const double ll2 = RefLL(ref.at(2));
  const struct {
    int method;
    bool prior;
  } cases[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, true},
               {6, true}, {7, true}, {8, false}, {9, true}, {100, true}};
  for (const auto& c : cases) {
    iMethod = c.method;
    params[1] = 1234;  // replaced by the engine's theta
    int one = 1;
    setisub_(&one);
    std::vector<double> row(subjects[1].rows[4], subjects[1].rows[4] + 4);
    for (int j = 0; j < 4; ++j) subjects[1].rows[4][j] = 0.7;
    std::vector<double> trial = kRefEta;
    int three = 3;
    double f = 0;
    fcneta_(&three, trial.data(), &f);
    const double expected = -(ll2 + (c.prior ? Prior(variances) : 0.0));
    EXPECT_NEAR(f, expected, 1e-6 * std::fabs(expected)) << c.method;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(subjects[1].rows[4][j], 0.7);
    EXPECT_EQ(params[1], kRefFixef[1]);
    EXPECT_EQ(restartId, subjects[1].id);
  }
}

TEST_F(ObjectivesTest, EtaGradientMatchesDifferencesOfTheObjective) {
  UseSubjects({1, 2});
  SetEngineState({0.04, 0.09, 0.16, 0.25});
  iMethod = 5;
  int zero = 0;
  setisub_(&zero);
  int n = 4;
  std::vector<double> x = kRefEta;
  double f = 0, grad[4];
  fcndfdeta_(&n, x.data(), &f, grad);
  double plain = 0;
  fcneta_(&n, x.data(), &plain);
  EXPECT_NEAR(f, plain, 1e-9 * std::fabs(plain));
  const double h = 1e-5;
  for (int k = 0; k < 4; ++k) {
    std::vector<double> up = x, down = x;
    up[k] += h;
    down[k] -= h;
    double fu = 0, fd = 0;
    fcneta_(&n, up.data(), &fu);
    fcneta_(&n, down.data(), &fd);
    const double diff = (fu - fd) / (2 * h);
    EXPECT_NEAR(grad[k], diff, 1e-4 * std::fabs(diff) + 1e-6) << "eta " << k;
  }
}

TEST_F(ObjectivesTest, NonFiniteEtasGiveTheFailureValueWithoutARun) {
  UseSubjects({1});
  SetEngineState({0.04, 0.09, 0.16, 0.25});
  iMethod = 5;
  int zero = 0, n = 4;
  setisub_(&zero);
  for (double bad : {double(INFINITY), -double(INFINITY), std::nan("")}) {
    std::vector<double> x = kRefEta;
    x[2] = bad;
    double f = 0, grad[4] = {1, 1, 1, 1};
    fcneta_(&n, x.data(), &f);
    EXPECT_EQ(f, kObjectiveFailure);
    f = 0;
    fcndfdeta_(&n, x.data(), &f, grad);
    EXPECT_EQ(f, kObjectiveFailure);
    for (double gk : grad) {
      EXPECT_EQ(gk, 0.0);
      EXPECT_TRUE(std::signbit(gk));
    }
  }
  for (int j = 0; j < 4; ++j) EXPECT_EQ(subjects[0].rows[4][j], kRefEta[j]);
}

TEST_F(ObjectivesTest, SamplerObjectiveUsesTheRunStatesPrior) {
  UseSubjects({1});
  for (int k = 0; k < 16; ++k) omega5inv[k] = k % 5 == 0 ? 1 / 0.25 : 0.0;
  detOmega5 = std::pow(0.25, 4);
  restartId = subjects[0].id;
  for (int k = 0; k < 5; ++k) args[k + 1] = subjects[0].rows[k];
  std::vector<double> x = kRefEta;
  double f = 0;
  llEta5MCMC(4, x.data(), &f, 1, subjects[0].pos1);
  double q = 0;
  for (double e : kRefEta) q += e * e / 0.25;
  const double expected =
      -(RefLL(ref.at(1)) - 0.5 * (4 * kLog2Pi + std::log(detOmega5) + q));
  EXPECT_NEAR(f, expected, 1e-6 * std::fabs(expected));
}

}  // namespace
