// Scoring, predicting and simulating the observation CObs of the model of
// this build. Expected values come from the normal density and distribution
// function written out here, with s = sqrt(CEps^2 + (CMultStdev*C)^2).
#include <cmath>
#include <string>
#include <vector>

#include "ModelFixture.h"

namespace {

const double kPi = 3.14159265358979323846;

// The additive and proportional parts add as variances. With sigma 0 the result is cm * |yp|, so
// it vanishes only if the prediction or cm is zero too.
double Sd(double sigma, double cm, double yp) { return std::sqrt(sigma * sigma + cm * cm * yp * yp); }
// Here r is observed minus predicted and s the standard deviation, which must be above zero.
double NormalLogDensity(double r, double s) {
  return -0.5 * std::log(2 * kPi * s * s) - r * r / (2 * s * s);
}
// Log of the probability of a value at or below r. At r = 0 it is log(0.5), about -0.693. Using
// erfc keeps the digits of small probabilities far below the prediction.
double NormalLogCdf(double r, double s) { return std::log(0.5 * std::erfc(-r / (s * std::sqrt(2.0)))); }

// The arguments of one OnObserve call, in the same order, because RecordingTable fills the struct
// by position. The name is held as a string, so it stays valid after the call.
struct Observed {
  double t, tLastDose;
  std::string name;
  int category;
  double pred, simulated, observed, sd, factor;
  int bql;
};

// Replaces random draws by fixed numbers, so simulated values can be computed by hand, and keeps
// what the model reports for later checks.
class RecordingTable : public ModelCallbackTable {
 public:
  std::vector<Observed> seen;
  double normal = 0.7;
  // Counts the draws, which lets a test show that no residual was sampled.
  int normals = 0;
  double GetNormal() override {
    ++normals;
    return normal;
  }
  double GetUniform() override { return 0.25; }
  void OnObserve(double t, double tLastDose, const char* name, int category, double pred,
                 double simulated, double observed, double sd, double factor,
                 int bBql) override {
    seen.push_back({t, tLastDose, name, category, pred, simulated, observed, sd, factor, bBql});
  }
};

class ObservationTest : public ModelTest {
 protected:
  std::vector<double> y = std::vector<double>(13, 0.0);
  std::vector<double> irate = std::vector<double>(4, 0.0);
  RecordingTable table;

  // Puts the prediction C = A1 / V at yp (V = 50 with zero random effects).
  void Predict(double yp) {
    y[1] = yp * 50;
    // C is stored by the evaluation, so setting A1 alone would leave the old prediction in place.
    EvalSParms(y.data());
  }
  // Returns the contribution of one observation: the model adds to ll and n, and both start at
  // zero here. Without a gradient buffer, a local dummy takes that place.
  double LL(double obs, int bql, int grad = 0, double* g = nullptr) {
    double ll = 0, dummy[4] = {0, 0, 0, 0};
    int n = 0;
    NewGetLL(grad, &ll, g ? g : dummy, y.data(), irate.data(), &n, 0, "CObs", obs, bql);
    EXPECT_EQ(n, 1);
    return ll;
  }
};

TEST_F(ObservationTest, CombinedErrorStandardDeviation) {
  // Prediction 10, CMultStdev 0.1, CEps 0.5: sqrt(0.25 + 1).
  Predict(10);
  SetCallbacks(&table);
  double ll = 0, g[4] = {0};
  int n = 0;
  GetLL(0, &ll, g, y.data(), irate.data(), &n, 0, "CObs", 11, 0);
  ASSERT_EQ(table.seen.size(), 1u);
  EXPECT_NEAR(table.seen[0].sd, 1.118033988749895, 1e-15);
  // The factor is the standard deviation relative to CEps: 1.118 / 0.5 is about 2.236.
  EXPECT_NEAR(table.seen[0].factor, 1.118033988749895 / 0.5, 1e-15);
  // Prediction 0: the standard deviation is CEps, the factor 1.
  Predict(0);
  GetLL(0, &ll, g, y.data(), irate.data(), &n, 0, "CObs", 0.2, 0);
  EXPECT_EQ(table.seen[1].sd, 0.5);
  EXPECT_EQ(table.seen[1].factor, 1.0);
  double vf = 0;
  int zero = 0, one = 1;
  Predict(10);
  GetObsVF(&zero, &vf, y.data());
  // The variance factor is the square of the factor above, 1.25 / 0.25 = 5. An index without an
  // observation gives 1.
  EXPECT_NEAR(vf, 1.25 / 0.25, 1e-13);
  GetObsVF(&one, &vf, y.data());
  EXPECT_EQ(vf, 1.0);
}

TEST_F(ObservationTest, LogLikelihoodMatchesNormalDensityAndBqlForm) {
  struct Row {
    double cm, sigma, yp, obs;
    int bql;
  } rows[] = {
      {0.1, 0.5, 10, 11.3, 0}, {0.1, 0.5, 10, 7.0, 0},  {0.0, 0.3, 2, 2.1, 0},
      {0.2, 0.05, 40, 35, 0},  {0.1, 0.5, 10, 9.0, 1},  {0.1, 0.5, 3, 0.5, 1},
      {0.3, 0.0, 10, 12, 0},   {0.3, 0.0, 10, 9, 1},
  };
  SetCallbacks(&table);
  for (const Row& r : rows) {
    // Slots 0 and 7 are CMultStdev and CEps. They are set before Predict, so the evaluation sees
    // the values of this row.
    fixef[0] = r.cm;
    fixef[7] = r.sigma;
    Predict(r.yp);
    const double s = Sd(r.sigma, r.cm, r.yp);
    // With the flag set, obs acts as a limit and the likelihood is the probability of lying below
    // it. For limit 9, prediction 10 and s = 1.118 that is about 0.186, with a log near -1.68.
    const double want = r.bql ? NormalLogCdf(r.obs - r.yp, s) : NormalLogDensity(r.obs - r.yp, s);
    // Nonzero starting values show that GetLL adds its result and its count to what is already
    // there.
    double ll = 1.0, g[4] = {0};
    int n = 3;
    GetLL(0, &ll, g, y.data(), irate.data(), &n, 0, "CObs", r.obs, r.bql);
    EXPECT_NEAR(ll - 1.0, want, 1e-12 * (1 + std::fabs(want))) << r.cm << " " << r.obs;
    EXPECT_EQ(n, 4);
    EXPECT_NEAR(LL(r.obs, r.bql), want, 1e-12 * (1 + std::fabs(want)));
    const Observed& o = table.seen.back();
    EXPECT_EQ(o.name, "CObs");
    EXPECT_EQ(o.category, -1);
    EXPECT_EQ(o.simulated, 0.0);
    EXPECT_EQ(o.observed, r.obs);
    EXPECT_EQ(o.bql, r.bql);
    EXPECT_NEAR(o.sd, s, 1e-14 * s);
    // In the rows with sigma 0 a plain s / sigma would be infinite, so this checks that the
    // reported factor doesn't become that.
    EXPECT_TRUE(std::isfinite(o.factor));
  }
  EXPECT_FALSE(IsErrorMessageSet());
  // NewGetLL reports nothing.
  EXPECT_EQ(table.seen.size(), sizeof rows / sizeof rows[0]);
}

TEST_F(ObservationTest, LikelihoodGradientByRandomEffects) {
  // dC/deta from the sensitivity states: slot 0 dA1/dnVmax, 2 dA1/dnV,
  // 4 dA1/dnKm, 7 dA1/dnKa; for nV also -A1 (C = A1 / V, dV/dnV = V).
  struct Row {
    double cm, sigma, obs;
    int bql;
  } rows[] = {{0.1, 0.5, 11.3, 0}, {0.2, 0.0, 8.0, 0}, {0.1, 0.5, 9.0, 1}};
  for (const Row& r : rows) {
    fixef[0] = r.cm;
    fixef[7] = r.sigma;
    Predict(10);
    const double S[4] = {-30, 12, 45, -7};  // dA1/deta in slots 0..3
    y[4 + 0] = S[0];
    y[4 + 2] = S[1];
    y[4 + 4] = S[2];
    y[4 + 7] = S[3];
    const double A1 = y[1], V = 50, yp = A1 / V;
    // Chain rule for C = A1 / V. With A1 = 500 the entries are -0.6, (12 - 500) / 50 = -9.76, 0.9
    // and -0.14.
    const double dy[4] = {S[0] / V, (S[1] - A1) / V, S[2] / V, S[3] / V};
    auto ll = [&](double p) {
      const double s = Sd(r.sigma, r.cm, p);
      return r.bql ? NormalLogCdf(r.obs - p, s) : NormalLogDensity(r.obs - p, s);
    };
    double g[4] = {1, 1, 1, 1};  // the gradient is added to what is there
    LL(r.obs, r.bql, 1, g);
    for (int k = 0; k < 4; ++k) {
      const double h = 1e-6;
      // The shifted prediction changes both the residual and the standard deviation, so the
      // expected slope contains both effects.
      const double want = (ll(yp + h) - ll(yp - h)) / (2 * h) * dy[k];
      // The BQL form is a forward difference with step 1e-6.
      const double tol = r.bql ? 1e-5 * (1 + std::fabs(want)) : 1e-7 * (1 + std::fabs(want));
      EXPECT_NEAR(g[k] - 1, want, tol) << "slot " << k << " sigma " << r.sigma;
      EXPECT_TRUE(std::isfinite(g[k]));
    }
  }
}

TEST_F(ObservationTest, ZeroAdditiveErrorStaysFiniteAndZeroSdIsReported) {
  fixef[7] = 0;  // CEps at its lower bound
  fixef[0] = 0.2;
  Predict(10);
  double g[4] = {0};
  // The standard deviation is 0.2 * 10 = 2 and the residual 0.5, so the log density is about
  // -1.643.
  const double ll = LL(10.5, 0, 1, g);
  EXPECT_NEAR(ll, NormalLogDensity(0.5, 2.0), 1e-12);
  for (double gk : g) EXPECT_TRUE(std::isfinite(gk));
  EXPECT_FALSE(IsErrorMessageSet());

  Predict(0);  // no additive and no proportional part: truly zero
  LL(0.1, 0);
  EXPECT_STREQ(GetErrorMsg(), "Error (Model): zero _sig");
  EXPECT_TRUE(IsOK());  // evaluation goes on, the flag stays
}

TEST_F(ObservationTest, NonFinitePredictionAndSdAreReported) {
  Predict(10);
  fixef[7] = INFINITY;
  LL(10, 0);
  EXPECT_STREQ(GetErrorMsg(), "Error (Model): non-finite _sig");
  // The first message stays until it is cleared, so without this the second check would see the
  // old text.
  ClearErrorMsg();
  fixef[7] = 0.5;
  y[1] = NAN;
  EvalSParms(y.data());
  // A NaN prediction makes the standard deviation NaN as well, so both checks could fire; the
  // message about the prediction has to come first.
  LL(10, 0);
  // The first message of the subject wins.
  EXPECT_STREQ(GetErrorMsg(), "Error (Model): non-finite _ypred");
  EXPECT_TRUE(IsOK());
}

TEST_F(ObservationTest, PredictionsAreRecordedWithVarianceAndGradients) {
  int nPred = 0, whichDose[2] = {-1, -1}, whichReset[2] = {-1, -1}, whichObs[2] = {-1, -1};
  double x[2], last[2], yPred[2], yObs[2], vf[2], dYdK[8], dSdK[8];
  SetPredArrays(&nPred, x, last, whichDose, whichReset, yPred, yObs, vf, whichObs);
  // Four entries per observation, so two rows fill the eight elements. This must follow
  // SetPredArrays, which removes gradient arrays installed earlier.
  SetGradArrays(4, dYdK, dSdK);
  // These globals hold the current dose time, dose and reset, which the model copies into the
  // recorded rows.
  curTimeLastDose = 1.5;
  iCurWhichDose = 2;
  iCurWhichReset = 1;
  Predict(10);
  const double S[4] = {-30, 12, 45, -7};
  y[4 + 0] = S[0];
  y[4 + 2] = S[1];
  y[4 + 4] = S[2];
  y[4 + 7] = S[3];
  int n = 0;
  // The first argument switches gradients: off for this row, on for the next one.
  NewGetPred(0, &n, y.data(), irate.data(), 3.0, "CObs", 9.5);
  NewGetPred(1, &n, y.data(), irate.data(), 4.0, "CObs", 9.7);
  // A name the model doesn't know adds no row and leaves n at 2. The arrays have room for two
  // rows.
  NewGetPred(1, &n, y.data(), irate.data(), 5.0, "Other", 9.9);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(nPred, 2);
  const double s = Sd(0.5, 0.1, 10), f = s / 0.5;
  EXPECT_EQ(x[0], 3.0);
  EXPECT_EQ(x[1], 4.0);
  EXPECT_EQ(last[1], 1.5);
  EXPECT_EQ(whichDose[1], 2);
  EXPECT_EQ(whichReset[1], 1);
  EXPECT_EQ(whichObs[1], 0);
  EXPECT_DOUBLE_EQ(yPred[1], 10.0);
  EXPECT_EQ(yObs[1], 9.7);
  EXPECT_NEAR(vf[1], f * f, 1e-13);
  // Row 1 holds the gradients of the second observation; df/dC = C r^2 / f
  // with r = CMultStdev / CEps.
  const double dy[4] = {S[0] / 50, (S[1] - 500) / 50, S[2] / 50, S[3] / 50};
  const double r2 = (0.1 / 0.5) * (0.1 / 0.5);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(dYdK[4 + k], dy[k], 1e-13);
    // The factor f is sqrt(1 + r2 * C^2), about 2.236, so df/dC is 10 * 0.04 / 2.236, about 0.179.
    EXPECT_NEAR(dSdK[4 + k], 10 * r2 / f * dy[k], 1e-12);
  }
  EXPECT_DOUBLE_EQ(GetPredVFCorrectionFactor(0), 1.0);
}

TEST_F(ObservationTest, PredictionRecordingRules) {
  int nPred = 0, i1[4], i2[4], i3[4];
  double d[6][4], dYdK[8] = {0}, dSdK[8] = {0};
  SetPredArrays(&nPred, d[0], d[1], i1, i2, d[2], d[3], d[4], i3);
  // Without gradient arrays nothing is written for gradients.
  RecordObservation(1, 0, 0, 0, 2, 3, 1, 0);
  RecordObservationGradient(5, 6, 0);
  EXPECT_EQ(nPred, 1);
  SetGradArrays(4, dYdK, dSdK);
  // A gradient goes into the row of the latest observation. One row is recorded, so slot 2 lands
  // in element 2.
  RecordObservationGradient(5, 6, 2);
  EXPECT_EQ(dYdK[2], 5);
  EXPECT_EQ(dSdK[2], 6);
  // A new SetPredArrays removes the gradient arrays again.
  SetPredArrays(&nPred, d[0], d[1], i1, i2, d[2], d[3], d[4], i3);
  RecordObservationGradient(7, 8, 1);
  EXPECT_EQ(dYdK[1], 0);
  EXPECT_EQ(IsPredGatheringMode(), 0);

  // While gathering, predictions go to the user tables and nothing is
  // recorded in the arrays.
  GatheredPredictions().clear();
  StartPredGathering();
  EXPECT_EQ(IsPredGatheringMode(), 1);
  // Time, last dose time, dose, reset, prediction, observed value, variance factor and observation
  // index, in that order. The checks below find 4, 3, 5.5 and 0 again.
  RecordObservation(4, 1, 2, 3, 5.5, 6, 1, 0);
  StopPredGathering();
  // Still the one observation recorded before gathering started.
  EXPECT_EQ(nPred, 1);
  ASSERT_EQ(GatheredPredictions().size(), 1u);
  EXPECT_EQ(GatheredPredictions()[0].t, 4);
  EXPECT_EQ(GatheredPredictions()[0].yPred, 5.5);
  EXPECT_EQ(GatheredPredictions()[0].iWhichObs, 0);
  EXPECT_EQ(GatheredPredictions()[0].iWhichReset, 3);
}

TEST_F(ObservationTest, SimulationDrawsFromTheInstalledTable) {
  Predict(10);
  const double s = Sd(0.5, 0.1, 10);
  // Without a table nothing is drawn or reported.
  Simulate(0, "CObs", 9, 0, 1, 0, y.data(), irate.data());
  double obs = -1, pred = -1;
  SimulateForSimTbl(0, "CObs", &obs, &pred, y.data());
  // Without a table the outputs keep their presets.
  EXPECT_EQ(obs, -1);
  EXPECT_EQ(pred, -1);

  SetCallbacks(&table);
  curTime = 6;
  curTimeLastDose = 2;
  // After the observed value 9 come the BQL flag and the switch for residual sampling. The last
  // dose time is taken from curTimeLastDose.
  Simulate(6, "CObs", 9, 0, 1, 0, y.data(), irate.data());
  ASSERT_EQ(table.seen.size(), 1u);
  EXPECT_EQ(table.normals, 1);
  const Observed& o = table.seen[0];
  EXPECT_EQ(o.t, 6);
  EXPECT_EQ(o.tLastDose, 2);
  EXPECT_DOUBLE_EQ(o.pred, 10.0);
  // One draw of 0.7 gives 10 + 1.118 * 0.7, about 10.78.
  EXPECT_NEAR(o.simulated, 10 + s * 0.7, 1e-13);
  EXPECT_EQ(o.observed, 9);
  EXPECT_NEAR(o.sd, s, 1e-14);

  // Without residual sampling: no draw, the simulated value is the prediction.
  Simulate(6, "CObs", 9, 1, 0, 0, y.data(), irate.data());
  EXPECT_EQ(table.normals, 1);
  EXPECT_DOUBLE_EQ(table.seen[1].simulated, 10.0);
  EXPECT_EQ(table.seen[1].bql, 1);

  // An unknown name is neither drawn nor reported.
  Simulate(6, "Other", 9, 0, 1, 0, y.data(), irate.data());
  EXPECT_EQ(table.seen.size(), 2u);

  table.normal = -1.5;
  SimulateForSimTbl(6, "CObs", &obs, &pred, y.data());
  EXPECT_DOUBLE_EQ(pred, 10.0);
  // The sign of the draw is kept: 10 - 1.5 * 1.118 is about 8.32.
  EXPECT_NEAR(obs, 10 - 1.5 * s, 1e-13);
}

TEST_F(ObservationTest, OtherNamesLeaveEverythingUnchanged) {
  Predict(10);
  SetCallbacks(&table);
  double ll = 0.25, g[4] = {1, 2, 3, 4};
  int n = 5;
  // C is the prediction, not the observation, and the next call shows that names are case
  // sensitive.
  GetLL(1, &ll, g, y.data(), irate.data(), &n, 0, "C", 1, 0);
  NewGetLL(1, &ll, g, y.data(), irate.data(), &n, 0, "cobs", 1, 0);
  int nPred = 0, i1[1], i2[1], i3[1];
  double d[6][1];
  SetPredArrays(&nPred, d[0], d[1], i1, i2, d[2], d[3], d[4], i3);
  GetPred(&n, y.data(), irate.data(), 0, "WT", 1);
  EXPECT_EQ(ll, 0.25);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(g[3], 4);
  EXPECT_EQ(nPred, 0);
  EXPECT_TRUE(table.seen.empty());
}

TEST_F(ObservationTest, DrawsFallBackWithoutATable) {
  EXPECT_EQ(unif(), 0.5);
  EXPECT_EQ(norm(), 0.0);
  EXPECT_EQ(_unifControlled(1), 0.5);
  EXPECT_EQ(_normControlled(1), 0.0);
  SetCallbacks(&table);
  EXPECT_EQ(unif(), 0.25);
  EXPECT_EQ(norm(), 0.7);
  // With argument 0 the table isn't asked and the neutral 0.5 comes back.
  EXPECT_EQ(_unifControlled(0), 0.5);
  EXPECT_EQ(_normControlled(1), 0.7);
  EXPECT_EQ(valid_strip(2.0, "strip"), 2.0);
  EXPECT_TRUE(IsOK());
  // A zero strip dose is returned as it is but fails the subject, with the second argument as the
  // message.
  EXPECT_EQ(valid_strip(0.0, "no strip dose"), 0.0);
  EXPECT_FALSE(IsOK());
  EXPECT_STREQ(GetErrorMsg(), "no strip dose");
}

TEST_F(ObservationTest, GradientRunZeroesTheGradientFirst) {
  // An empty stream: the subject has no records, so the gradient stays zero.
  const unsigned char stream[] = {0};
  const unsigned char* p = stream;
  SubjectId id{{-1, -1, -1, -1, 0}};
  // Presets of 9 make sure that the zeros below were written by the call.
  double ll = 0, g[4] = {9, 9, 9, 9};
  int n = 0;
  GetLLGradientEta(&n, &p, id, &ll, g);
  for (double gk : g) EXPECT_EQ(gk, 0.0);
}

}  // namespace
