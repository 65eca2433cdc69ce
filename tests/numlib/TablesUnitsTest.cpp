// Lookup tables, interpolation, transit correction, time of maximum, peak
// detection, cached functions, matrix products and units texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MUtil.h"

namespace {

TEST(Tables, GetXPosFindsTheIntervalAndFraction) {
  struct Case { double x; int i0, i1; double frac; };
  // Abscissae 1, 2, 2, 4.
  const Case cases[] = {
      {0.5, 0, 0, 0},    // before the first
      {1.0, 0, 1, 0},
      {1.5, 0, 1, 0.5},
      {2.0, 0, 1, 1},    // an interior abscissa ends its interval
      {3.0, 2, 3, 0.5},
      {4.0, 2, 3, 1},
      {9.0, 3, 3, 1},    // beyond the last
  };
  for (const Case& c : cases) {
    int i0 = -9, i1 = -9;
    double frac = -9;
    _tableGetXPos(4, c.x, &i0, &i1, &frac, 1.0, 2.0, 2.0, 4.0);
    EXPECT_EQ(i0, c.i0) << c.x;
    EXPECT_EQ(i1, c.i1) << c.x;
    EXPECT_EQ(frac, c.frac) << c.x;
  }
  // Two equal abscissae around x: the middle.
  int i0, i1;
  double frac;
  _tableGetXPos(3, 5.0, &i0, &i1, &frac, 1.0, 5.0, 5.0);
  EXPECT_EQ(i0, 0);  // 1 <= 5 <= 5 comes first
  _tableGetXPos(2, 5.0, &i0, &i1, &frac, 5.0, 5.0);
  EXPECT_EQ(frac, 0.5);

  double y = 0;
  EXPECT_EQ(_tableSetYVal(4, &y, 2, 3, 0.25, 10.0, 20.0, 30.0, 50.0), 35.0);
  EXPECT_EQ(y, 35.0);
  EXPECT_EQ(_tableSetYVal(4, &y, 3, 3, 1.0, 10.0, 20.0, 30.0, 50.0), 50.0);
}

TEST(Tables, Interpolate) {
  EXPECT_EQ(_interpolate(0, 1, 10, 3, 30), 10);
  EXPECT_EQ(_interpolate(2, 1, 10, 3, 30), 20);
  EXPECT_EQ(_interpolate(5, 1, 10, 3, 30), 30);
  EXPECT_EQ(_interpolate(1, 1, 10, 1, 30), 10);
}

TEST(Transit, CorrectionFactor) {
  EXPECT_EQ(_TransitCorrectionFactor(3), 1.0);
  EXPECT_EQ(_TransitCorrectionFactor(0), 1.0);
  EXPECT_EQ(_TransitCorrectionFactor(-2), 1.0);
  EXPECT_EQ(_TransitCorrectionFactor(2000), _TransitCorrectionFactor(1000));
  // More distinct arguments than cache slots: values stay right.
  const double a = _TransitCorrectionFactor(2.3);
  for (double n : {1.1, 1.2, 1.3, 1.4, 1.5, 1.6}) _TransitCorrectionFactor(n);
  EXPECT_EQ(_TransitCorrectionFactor(2.3), a);
}

TEST(Transit, TimeOfMaximumAndTrapezoid) {
  // One-compartment oral absorption: y = A (e^-ke t - e^-ka t).
  const double ke = 0.2, ka = 1.5;
  const double tmax = std::log(ka / ke) / (ka - ke);
  EXPECT_NEAR(CalcTMax(10, ke, -10, ka, 0, 1), tmax, 1e-9);
  // y' never changes sign, or a non-positive rate: 0.
  EXPECT_EQ(CalcTMax(10, ke, 5, ka, 0, 1), 0);
  EXPECT_EQ(CalcTMax(10, ke, -10, ka, 0, 0), 0);
  // Simpson's rule is exact for the cubic integrand (b s + c)(d s + e).
  const double h = 2.5, b = 1.5, c = -2, d = 0.75, e = 3;
  auto f = [&](double s) { return (b * s + c) * (d * s + e); };
  EXPECT_NEAR(ConvTrap(h, b, c, d, e), h / 6 * (f(0) + 4 * f(h / 2) + f(h)), 1e-12);
}

TEST(Peaks, CubicPeakOfAParabola) {
  // Points of y = 5 - (t - 2)^2: the cubic through them is the parabola.
  double t[4] = {0.5, 1.5, 2.5, 3.5};
  double y[4];
  for (int i = 0; i < 4; ++i) y[i] = 5 - (t[i] - 2) * (t[i] - 2);
  double te = 0, ye = 0;
  ASSERT_EQ(_cubicPeak(t, y, &te, &ye, 0), 1);
  EXPECT_NEAR(te, 2, 1e-12);
  EXPECT_NEAR(ye, 5, 1e-12);
  EXPECT_EQ(_cubicPeak(t, y, &te, &ye, 1), 0);  // not a trough
  for (double& v : y) v = -v;
  ASSERT_EQ(_cubicPeak(t, y, &te, &ye, 1), 1);
  EXPECT_NEAR(ye, -5, 1e-12);
  // A monotone run has no peak.
  double m[4] = {1, 2, 3, 4};
  EXPECT_EQ(_cubicPeak(t, m, &te, &ye, 0), 0);
}

TEST(Peaks, RunningPeakOfASampledCurve) {
  _peakTableTag table;
  _initPeakTable(&table);
  double value = 0;
  EXPECT_EQ(_peakFunc(0, 0, 0, &value, &table), MISSING_VALUE);
  EXPECT_EQ(value, MISSING_VALUE);
  // y = t e^{-t/2}: maximum 2/e at t = 2.
  double tPeak = 0;
  for (double tt = 0.25; tt <= 8; tt += 0.25) {
    tPeak = _peakFunc(tt, tt * std::exp(-tt / 2), 0, &value, &table);
    // The same time again does not move the window.
    _peakFunc(tt, 99, 0, &value, &table);
  }
  EXPECT_NEAR(tPeak, 2, 2e-3);  // cubic fit of four samples 0.25 apart
  EXPECT_NEAR(value, 2 / std::exp(1.0), 1e-5);
}

TEST(Caches, SlotsReturnStoredResults) {
  double xs = 0, rs = 1;
  EXPECT_EQ(_exp_cached(0.5, &xs, &rs), std::exp(0.5));
  rs = 42;  // a hit returns the slot's result
  EXPECT_EQ(_exp_cached(0.5, &xs, &rs), 42);
  double nanSlot = NAN, r2 = 7;
  EXPECT_TRUE(std::isnan(_exp_cached(NAN, &nanSlot, &r2)));  // NaN never hits

  double ls = 1, lr = 0;
  EXPECT_EQ(_log_cached(8, &ls, &lr), std::log(8.0));
  EXPECT_EQ(_ln_cached(8, &ls, &lr), std::log(8.0));
  EXPECT_EQ(_log_cached(3.0), std::log(3.0));
  EXPECT_EQ(_log_cached(1.0), 0.0);

  double as = -1, ps = -1, pr = -1;
  EXPECT_EQ(_pow_cached(0, 2, &as, &ps, &pr), 0);
  EXPECT_EQ(_pow_cached(3, 0, &as, &ps, &pr), 1);
  EXPECT_EQ(as, -1);  // slot unchanged
  EXPECT_EQ(pr, -1);
  EXPECT_EQ(_pow_cached(2, 10, &as, &ps, &pr), 1024);
  EXPECT_EQ(pr, 1024);

  EXPECT_EQ(_lgamm_cached(1), 0);
  EXPECT_EQ(_lgamm_cached(4.5), lgamm(4.5));
  EXPECT_EQ(ln(2.0), std::log(2.0));
}

TEST(Caches, LogFloor) {
  const double saved = _logFloor;
  double floor = 1e-3;
  SetLogFloor(&floor);
  EXPECT_EQ(logfl(1e-9), std::log(1e-3));
  EXPECT_EQ(logfl(5), std::log(5.0));
  SetLogFloor(const_cast<double*>(&saved));
}

TEST(Matrices, ProductsAgreeWithTheDefinition) {
  struct Dims { int n, m, k; };
  const Dims dims[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {2, 3, 4}, {5, 2, 1}};
  for (const Dims& d : dims) {
    std::vector<double> A(d.n * d.m), B(d.m * d.k), C(d.n * d.k, -1);
    for (size_t i = 0; i < A.size(); ++i) A[i] = 0.5 + i * 1.25;
    for (size_t i = 0; i < B.size(); ++i) B[i] = 2.0 - i * 0.75;
    _MatMulTo(d.n, d.m, A.data(), d.k, B.data(), C.data());
    for (int i = 0; i < d.n; ++i)
      for (int j = 0; j < d.k; ++j) {
        double s = 0;
        for (int l = 0; l < d.m; ++l) s += A[i + l * d.n] * B[l + j * d.m];
        EXPECT_EQ(C[i + j * d.n], s) << d.n << "x" << d.m << "x" << d.k;
      }
  }
  double x[3] = {1, 2, 3}, y[3] = {10, 20, 30};
  _VecAddTo(3, x, y);
  EXPECT_EQ(y[2], 33);
  _VecAddTo(-1, x, y);
  EXPECT_EQ(y[0], 11);
}

TEST(Units, BuildersAndRotation) {
  EXPECT_STREQ(_units_Div("1", "h"), "1/(h)");
  EXPECT_STREQ(_units_Div("mg", ""), "");
  EXPECT_STREQ(_units_Div(nullptr, "h"), "");
  EXPECT_STREQ(_units_Mul("mg", "L"), "mg*L");
  EXPECT_STREQ(_units_Mul("", "L"), "");
  EXPECT_STREQ(_units_Exp("h"), "exp(h)");
  EXPECT_STREQ(_units_Log(""), "");
  EXPECT_STREQ(_units_Log("ng/mL"), "log(ng/mL)");
  EXPECT_STREQ(__NumberString(0.1), "0.1");
  EXPECT_STREQ(__NumberString(1.0 / 3), "0.333333333333333");
  EXPECT_STREQ(__NumberString(-2.5e-300), "-2.5e-300");

  // A text stays valid for 39 further texts and is overwritten by the 40th.
  const char* first = _units_Mul("a", "b");
  for (int i = 0; i < 39; ++i) __NumberString(i);
  EXPECT_STREQ(first, "a*b");
  __NumberString(99);
  EXPECT_STRNE(first, "a*b");

  char* buf = _GetBuffer();
  EXPECT_STREQ(buf, "");
  buf[kUnitsBufferSize - 1] = '\0';  // the whole capacity is writable

  // Units from a data file's units line of any length are held whole.
  const std::string longUnit(5000, 'u');
  const std::string div = _units_Div(longUnit.c_str(), longUnit.c_str());
  EXPECT_EQ(div, longUnit + "/(" + longUnit + ")");
}

}  // namespace
