// The runtime library's bookkeeping (message store, settings, histogram,
// steady-state counter) and its small numerical helpers.
#include <cmath>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "eval/ActionQueue.h"

namespace {

TEST(ErrorMessage, FirstMessageAfterAClearWins) {
  ClearErrorMsg();
  EXPECT_FALSE(IsErrorMessageSet());
  EXPECT_STREQ(GetErrorMsg(), "");
  SetErrorMsg("a");
  SetErrorMsg("b");
  EXPECT_STREQ(GetErrorMsg(), "a");
  // An empty message empties the store just as ClearErrorMsg does. Without this step "a" would
  // still be held and the "b" below would be dropped.
  SetErrorMsg("");
  EXPECT_FALSE(IsErrorMessageSet());
  SetErrorMsg("b");
  EXPECT_STREQ(GetErrorMsg(), "b");
  // A null text also clears the store, and no parameter values are appended.
  SetErrorMessageWithParams(nullptr);
  EXPECT_FALSE(IsErrorMessageSet());
  // Long messages are kept whole.
  const std::string longMsg(5000, 'm');
  SetErrorMsg(longMsg.c_str());
  EXPECT_EQ(std::string(GetErrorMsg()), longMsg);
  ClearErrorMsg();
}

using ComposedMessage = ModelTest;

TEST_F(ComposedMessage, AppendsTheCurrentParameterValues) {
  // Slot 1 is the effect on V, so V becomes 50 * exp(0.1) = 55.2585 in the expected text while the
  // other structural parameters keep their typical values.
  eta[1] = 0.1;  // nV
  ClearErrorMsg();
  SetErrorMessageWithParams("Error: unable to achieve steady-state.");
  EXPECT_EQ(std::string(GetErrorMsg()),
            "Error: unable to achieve steady-state."
            "\r\nCurrent fixed effects: CMultStdev=0.1, tvVmax=4000, tvKm=4000, tvV=50, "
            "tvKa=1.2, K12=2, K21=3."
            "\r\nCurrent random effects: nVmax=0, nV=0.1, nKm=0, nKa=0."
            "\r\nStructural parameters of the subject: Vmax=4000, Km=4000, V=55.2585, Ka=1.2.");
  // An earlier message stays.
  SetErrorMsg("");
  SetErrorMsg("first");
  SetErrorMessageWithParams("second");
  EXPECT_STREQ(GetErrorMsg(), "first");
}

TEST_F(ModelTest, SettingsReachTheRuntimeGlobals) {
  int level = 5, on = 1;
  double floor = 1e-3;
  SetODELevel(&level);
  EXPECT_EQ(iODELevel, 5);
  SetEnableLogTransform(&on);
  EXPECT_EQ(bEnableLogTransform, 1);
  SetLogFloor(&floor);
  EXPECT_EQ(_logFloor, 1e-3);
  SetMaxTime(12);
  EXPECT_EQ(GetMaxTime(), 12);
  // The flag is normalised: a nonzero argument such as 7 is stored as 1.
  _setOnTrajectory(7);
  EXPECT_EQ(_bOnTrajectory, 1);
  _setOnTrajectory(0);
  EXPECT_EQ(_bOnTrajectory, 0);
  EXPECT_EQ(DllMain(), 1);
  // The counter is compared with its own earlier value, because other tests in the process may
  // already have advanced it.
  const int before = get_ss_number();
  new_ss();
  EXPECT_EQ(get_ss_number(), before + 1);
  // The settings are globals that outlive the test body, so it ends by writing a second set of
  // values instead of leaving 5, 1, 1e-3 and 12 behind.
  level = 10;
  SetODELevel(&level);
  on = 0;
  SetEnableLogTransform(&on);
  floor = 1e-5;
  SetLogFloor(&floor);
  SetMaxTime(-1);
}

TEST_F(ModelTest, SubjectStartResetsClockQueueAndState) {
  // Everything is first set to a value that differs from the one expected after InitSubject, so a
  // field the reset misses shows up. That is why slot 3, expected to be 1, starts at 0.
  curTime = 4;
  curTimeLastDose = 3;
  iCurWhichDose = 2;
  globalY[0] = 9;
  globalY[3] = 0;
  globalIRate[0] = 2;
  InsertAction(1, 0, 1, 0, 1, MISSING_VALUE, nullptr);
  SetErrorMsg("old");
  state = 2;
  InitSubject();
  EXPECT_EQ(curTime, 0);
  EXPECT_EQ(curTimeLastDose, 0);
  EXPECT_EQ(iCurWhichDose, 0);
  EXPECT_EQ(zzNAction, 0);
  EXPECT_EQ(globalY[0], 0);
  EXPECT_EQ(globalY[3], 1);  // the constant-one slot
  EXPECT_EQ(globalIRate[0], 0);
  EXPECT_FALSE(IsErrorMessageSet());
  EXPECT_EQ(state, 1);
  double wt = 0;
  GetVarValue("WT", &wt, nullptr);
  EXPECT_EQ(wt, MISSING_VALUE);
}

TEST(OkFlag, BeforeInstallationIsOkAndNotOkHasNoEffect) {
  // SetArgsOK with a null flag stands for "no flag installed".
  SetArgsOK(nullptr, nullptr, nullptr);
  EXPECT_TRUE(IsOK());
  NotOK();
  EXPECT_TRUE(IsOK());
  int ok = 1;
  SetArgsOK(nullptr, &ok, nullptr);
  NotOK();
  EXPECT_EQ(ok, 0);
  EXPECT_FALSE(IsOK());
  // The installed pointer refers to the local ok, so it must be removed before the test returns,
  // or a later NotOK would write to a dead variable.
  SetArgsOK(nullptr, nullptr, nullptr);
}

TEST(Histogram, HoldsTenThousandValues) {
  InitHist();
  for (int i = 1; i <= 10000; ++i) ASSERT_EQ(RecordHist(i), i);
  // RecordHist returns the number of values held. The store is full here, so the extra value is
  // dropped and the count stays at 10000.
  EXPECT_EQ(RecordHist(1), 10000);
  InitHist();
  EXPECT_EQ(RecordHist(1), 1);
  InitHist();
}

TEST(NumericalHelpers, NormalLogDensity) {
  EXPECT_DOUBLE_EQ(lnorm(0, 1), -0.9189385332046728);
  const double pi = 3.14159265358979323846;
  struct Row {
    double r, sd;
  } rows[] = {{1.5, 2}, {-3, 0.25}, {1e-3, 1e-3}, {40, 7}};
  for (const Row& x : rows) {
    const double want = -0.5 * std::log(2 * pi * x.sd * x.sd) - x.r * x.r / (2 * x.sd * x.sd);
    EXPECT_NEAR(lnorm(x.r, x.sd), want, 1e-13 * (1 + std::fabs(want)));
  }
  // The logarithm of the variance, kept between calls, is the one of the
  // variance of this call: runs of equal and changing deviations, zero, NaN.
  const double sds[] = {2, 2, 0.25, 2, 2, 0, 0, -0.0, NAN, NAN, 7, 0.25};
  for (double sd : sds) {
    const double r = 0.75, v = sd * sd;
    // The terms are grouped this way because the result is compared for exact equality below;
    // 1.8378770664093456 is log(2 pi). For a zero deviation r * r / v is +inf and log(v) is -inf,
    // so the sum is NaN and the first branch applies.
    const double want = -0.5 * ((r * r) / v + (std::log(v) + 1.8378770664093456));
    const double got = lnorm(r, sd);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << sd;
    } else {
      EXPECT_EQ(got, want) << sd;
    }
  }
}

TEST(NumericalHelpers, MatrixProductColumnMajor) {
  // a 2x3, b 3x2 (column-major).
  double a[6] = {1, 4, 2, 5, 3, 6};   // [[1 2 3], [4 5 6]]
  double b[6] = {7, 9, 11, 8, 10, 12};  // [[7 8], [9 10], [11 12]]
  double c[4];
  MatMulTo(2, 3, a, 2, b, c);
  EXPECT_EQ(c[0], 58);
  // c[1] is row 2, column 1 in column-major order: 4 * 7 + 5 * 9 + 6 * 11 = 139.
  EXPECT_EQ(c[1], 139);
  EXPECT_EQ(c[2], 64);
  EXPECT_EQ(c[3], 154);
  // Row vector times matrix.
  double x[3] = {1, -1, 2}, r[2];
  MatMulTo(1, 3, x, 2, b, r);
  EXPECT_EQ(r[0], 7 - 9 + 22);
  EXPECT_EQ(r[1], 8 - 10 + 24);
  r[0] = 5;
  MatMulTo(1, 3, x, 0, b, r);  // no columns: nothing written
  EXPECT_EQ(r[0], 5);
}

TEST(NumericalHelpers, LowerCholeskyFactor) {
  const double a[4] = {4, 2, 2, 3};
  // The nines show that the factor's upper triangle is written as zero, not left as it was.
  double l[4] = {9, 9, 9, 9};
  EXPECT_EQ(ltcholCol(2, a, l), 1);
  EXPECT_DOUBLE_EQ(l[0], 2);
  EXPECT_NEAR(l[1], 1, 1e-15);
  EXPECT_EQ(l[2], 0);
  EXPECT_NEAR(l[3], std::sqrt(2.0), 1e-15);
  // The second pivot is 1 - 2 * 2 = -3, so no real factor exists and the return value is 0.
  const double notPd[4] = {1, 2, 2, 1};
  EXPECT_EQ(ltcholCol(2, notPd, l), 0);
  // Only the lower triangle is read; l l' reproduces a.
  const double b[9] = {4, 12, -16, -99, 37, -43, -99, -99, 98};
  double m[9];
  ASSERT_EQ(ltcholCol(3, b, m), 1);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      // The sum runs over all k, so it also relies on zeros above the diagonal of m.
      for (int k = 0; k < 3; ++k) s += m[i + 3 * k] * m[j + 3 * k];
      EXPECT_NEAR(s, b[i + 3 * j], 1e-12);
    }
  }
  // NaN fails every ordered comparison, so a pivot test that only looks for values <= 0 would let
  // it through.
  const double nanMat[1] = {NAN};
  EXPECT_EQ(ltcholCol(1, nanMat, l), 0);
}

TEST(NumericalHelpers, LeastCommonMultipleOfIntervals) {
  struct Row {
    std::vector<double> v;
    double want;
  } rows[] = {{{12, 8}, 24}, {{24, 12, 8}, 24}, {{7, 10}, 70}, {{3, 7, 11}, 0},
              {{}, 0},       {{-2, 0}, 0},      {{12}, 12},    {{0.5, 0.75}, 1.5}};
  // Intervals may be fractional: 1.5 is 3 * 0.5 and 2 * 0.75. Zero means no multiple is given, as
  // for an empty list.
  for (const Row& r : rows) EXPECT_EQ(LeastCommonMultipleII(r.v), r.want);
}

}  // namespace
