#include "ode/Dverk.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ode/FailureReport.h"
#include "ode/FortranFormat.h"
#include "ode/MessageUnit.h"
#include "driver/CrMath.h"
#include "engine/EngineRoutines.h"

namespace {

// Coefficients of the Verner pair; each is an integer over 1398169080000.
constexpr double a21 = 1.0 / 6.0;
constexpr double a31 = 4.0 / 75.0, a32 = 16.0 / 75.0;
constexpr double a41 = 5.0 / 6.0, a42 = -8.0 / 3.0, a43 = 5.0 / 2.0;
constexpr double a51 = -165.0 / 64.0, a52 = 55.0 / 6.0, a53 = -425.0 / 64.0,
                 a54 = 85.0 / 96.0;
constexpr double a61 = 12.0 / 5.0, a62 = -8.0, a63 = 4015.0 / 612.0,
                 a64 = -11.0 / 36.0, a65 = 88.0 / 255.0;
constexpr double a71 = -8263.0 / 15000.0, a72 = 124.0 / 75.0,
                 a73 = -643.0 / 680.0, a74 = -81.0 / 250.0,
                 a75 = 2484.0 / 10625.0;
constexpr double a81 = 3501.0 / 1720.0, a82 = -300.0 / 43.0,
                 a83 = 297275.0 / 52632.0, a84 = -319.0 / 2322.0,
                 a85 = 24068.0 / 84065.0, a87 = 3850.0 / 26703.0;
// Sixth-order weights (the solution carried on).
constexpr double b1 = 3.0 / 40.0, b3 = 875.0 / 2244.0, b4 = 23.0 / 72.0,
                 b5 = 264.0 / 1955.0, b7 = 125.0 / 11592.0, b8 = 43.0 / 616.0;
// Error estimate: sixth- minus fifth-order weights.
constexpr double e1 = -1.0 / 160.0, e3 = -125.0 / 17952.0, e4 = 1.0 / 144.0,
                 e5 = -12.0 / 1955.0, e6 = -3.0 / 44.0, e7 = 125.0 / 11592.0,
                 e8 = 43.0 / 616.0;

constexpr double kRoundoff = 1.3877787807814457e-17;  // 2^-56
constexpr double kTiny = 1e-35;
constexpr double kGrowthLimit = 120.42729108217095;  // (2/0.9)^6

void Report(const char* message, double* x, double* xend, double* tol, int* ind,
            double* c) {
  if (!ode_report::Begin(ode_report::Solver::kVerner)) return;
  ode_report::Explain(*ind);
  ode_report::OriginalMessage("DVERK", message);
  using namespace fortfmt;
  odemsg::WriteLine("   Tolerance = " + SciField(*tol, 13, 5));
  odemsg::WriteLine("   Time: X = " + FixedField(*x, 10, 5) + "; Xend = " +
                        FixedField(*xend, 10, 5));
  odemsg::WriteLine("   Hmin = " + SciField(c[12], 13, 5) + "; Hmag = " +
                        SciField(c[13], 13, 5) + "; Hmax = " +
                        SciField(c[15], 13, 5));
  ode_report::Counts(c[21], c[22], c[23]);
  ode_report::End();
}

// Weighted norm of y used for the minimum step (error indicator 0, the
// only one this system uses: weights 1/max(1, |y(k)|)).
double StateNorm(int n, const double* y) {
  double norm = 0.0;
  for (int k = 0; k < n; ++k) norm = std::max(norm, std::fabs(y[k]));
  return std::min(1.0, norm);
}

// Weighted maximum norm of the error vector e (error indicator 0). A NaN
// component makes the norm NaN, so that the step is rejected: a right-hand
// side that yields NaN ends in a reported failure, not in a NaN state
// returned as a success.
double ErrorNorm(int n, const double* e, const double* y) {
  double norm = 0.0;
  for (int k = 0; k < n; ++k) {
    const double term = std::fabs(e[k]) / std::max(1.0, std::fabs(y[k]));
    if (std::isnan(term)) return term;
    norm = std::max(norm, term);
  }
  return norm;
}

}  // namespace

void dverk(int* pn, OdeRhs fcn, double* x, double* y, double* xend, double* tol,
           int* ind, double* c, int* nw, double* w) {
  const int n = *pn;
  long neq = n;
  const int ldw = *nw;
  auto col = [&](int j) { return w + static_cast<long>(j - 1) * ldw; };
  double* c1 = c - 1;  // 1-based view of the communication vector

  auto fail = [&](const char* message) { Report(message, x, xend, tol, ind, c); };

  if (*ind < 1 || *ind > 6) {
    fail("Ind is out of range [1, 6]");
    return;
  }
  bool resumeAfterEstimate = false;
  bool resumeBeforeStages = false;
  if (*ind == 1 || *ind == 2) {
    if (n > *nw || *tol <= 0.0) {
      fail("Number of equations greater than workspace size or tolerance less than zero.");
      return;
    }
    if (*ind == 1) {
      for (int k = 1; k <= 9; ++k) c1[k] = 0.0;
    } else {
      for (int k = 1; k <= 9; ++k) c1[k] = std::fabs(c1[k]);
    }
    c1[10] = kRoundoff;
    c1[11] = kTiny;
    c1[20] = *x;
    for (int k = 21; k <= 24; ++k) c1[k] = 0.0;
  } else if (*ind == 3) {
    if (c1[21] != 0.0 && (*x != c1[20] || *xend == c1[20])) {
      fail("Xend reached and either X changed or Xend not");
      return;
    }
    c1[21] = 0.0;
  } else if (*ind == 4) {
    resumeBeforeStages = true;
  } else {
    resumeAfterEstimate = true;
  }
  // Only error indicator 0 (weights 1/max(1, |y(k)|)) is provided: the
  // system never asks for another, and C(1) is not consulted.

  for (;;) {
    if (!resumeBeforeStages && !resumeAfterEstimate) {
      // Step 5: evaluation limit.
      if (c1[7] != 0.0 && c1[24] >= c1[7]) {
        *ind = -1;
        odeerrorindex = -1;
        fail("Number of function evaluations is too great");
        return;
      }
      // Step 6: slope at the start of the step, unless retrying from it.
      if (*ind != 6) {
        EvaluateOnTrajectory(fcn, &neq, x, y, col(1));
        c1[24] += 1.0;
      }
      // Step 7: minimum and maximum step.
      c1[13] = c1[3];
      if (c1[3] == 0.0) {
        c1[12] = StateNorm(n, y);
        c1[13] = 10.0 * std::max(c1[11], c1[10] * std::max(c1[12] / *tol, std::fabs(*x)));
      }
      c1[15] = c1[5] != 0.0 ? c1[5] : 1.0;
      if (c1[6] != 0.0 && c1[5] != 0.0) {
        c1[16] = std::min(c1[6], 2.0 / c1[5]);
      } else if (c1[6] != 0.0) {
        c1[16] = c1[6];
      } else if (c1[5] != 0.0) {
        c1[16] = 2.0 / c1[5];
      } else {
        c1[16] = 2.0;
      }
      if (c1[13] > c1[16]) {
        *ind = -2;
        odeerrorindex = -2;
        fail("Hmin greater than Hmax");
        return;
      }
      // Step 8: preliminary step magnitude.
      if (*ind <= 2) {
        c1[14] = c1[4] != 0.0 ? c1[4] : c1[16] * PowOneSixth(*tol);
      } else if (c1[23] <= 1.0) {
        double temp = 2.0 * c1[14];
        if (*tol < kGrowthLimit * c1[19])
          temp = 0.9 * PowOneSixth(*tol / c1[19]) * c1[14];
        c1[14] = std::max(temp, 0.5 * c1[14]);
      } else {
        c1[14] = 0.5 * c1[14];
      }
      c1[14] = std::min(c1[14], c1[16]);
      c1[14] = std::max(c1[14], c1[13]);
      if (c1[8] != 0.0) {
        *ind = 4;
        return;
      }
    }
    if (!resumeAfterEstimate) {
      resumeBeforeStages = false;
      // Step 9: the trial step.
      const double span = std::fabs(*xend - *x);
      if (c1[14] >= span) {
        c1[14] = span;
        c1[17] = *xend;
      } else {
        c1[14] = std::min(c1[14], 0.5 * span);
        c1[17] = *x + std::copysign(c1[14], *xend - *x);
      }
      c1[18] = c1[17] - *x;
      const double h = c1[18];
      // Step 10: seven stage evaluations; column 9 holds the stage arguments.
      double* w1 = col(1);
      double* w2 = col(2);
      double* w3 = col(3);
      double* w4 = col(4);
      double* w5 = col(5);
      double* w6 = col(6);
      double* w7 = col(7);
      double* w8 = col(8);
      double* w9 = col(9);
      double xs;
      for (int k = 0; k < n; ++k) w9[k] = y[k] + h * (w1[k] * a21);
      xs = *x + h * (1.0 / 6.0);
      fcn(&neq, &xs, w9, w2);
      for (int k = 0; k < n; ++k) w9[k] = y[k] + h * (w1[k] * a31 + w2[k] * a32);
      xs = *x + h * (4.0 / 15.0);
      fcn(&neq, &xs, w9, w3);
      for (int k = 0; k < n; ++k)
        w9[k] = y[k] + h * (w1[k] * a41 + w2[k] * a42 + w3[k] * a43);
      xs = *x + h * (2.0 / 3.0);
      fcn(&neq, &xs, w9, w4);
      for (int k = 0; k < n; ++k)
        w9[k] = y[k] + h * (w1[k] * a51 + w2[k] * a52 + w3[k] * a53 + w4[k] * a54);
      xs = *x + h * (5.0 / 6.0);
      fcn(&neq, &xs, w9, w5);
      for (int k = 0; k < n; ++k)
        w9[k] = y[k] + h * (w1[k] * a61 + w2[k] * a62 + w3[k] * a63 + w4[k] * a64 +
                            w5[k] * a65);
      xs = *x + h;
      fcn(&neq, &xs, w9, w6);
      for (int k = 0; k < n; ++k)
        w9[k] = y[k] + h * (w1[k] * a71 + w2[k] * a72 + w3[k] * a73 + w4[k] * a74 +
                            w5[k] * a75);
      xs = *x + h * (1.0 / 15.0);
      fcn(&neq, &xs, w9, w7);
      for (int k = 0; k < n; ++k)
        w9[k] = y[k] + h * (w1[k] * a81 + w2[k] * a82 + w3[k] * a83 + w4[k] * a84 +
                            w5[k] * a85 + w7[k] * a87);
      xs = *x + h;
      fcn(&neq, &xs, w9, w8);
      // The trial value (sixth order).
      for (int k = 0; k < n; ++k)
        w9[k] = y[k] + h * (w1[k] * b1 + w3[k] * b3 + w4[k] * b4 + w5[k] * b5 +
                            w7[k] * b7 + w8[k] * b8);
      c1[24] += 7.0;
      // Step 11: the error vector replaces column 2 (its weight is zero).
      for (int k = 0; k < n; ++k)
        w2[k] = w1[k] * e1 + w3[k] * e3 + w4[k] * e4 + w5[k] * e5 + w6[k] * e6 +
                w7[k] * e7 + w8[k] * e8;
      const double norm = ErrorNorm(n, w2, y);
      c1[19] = norm * c1[14] * c1[15];
      // Step 12.
      *ind = c1[19] <= *tol ? 5 : 6;
      if (c1[9] != 0.0) return;
    }
    resumeAfterEstimate = false;
    // Step 13: accept or reject.
    if (*ind == 5) {
      *x = c1[17];
      const double* w9 = col(9);
      for (int k = 0; k < n; ++k) y[k] = w9[k];
      c1[22] += 1.0;
      c1[23] = 0.0;
      if (*x == *xend) {
        *ind = 3;
        c1[20] = *xend;
        c1[21] = 1.0;
        return;
      }
    } else {
      c1[23] += 1.0;
      if (c1[14] <= c1[13]) {
        *ind = -3;
        odeerrorindex = -3;
        fail("Hmag less or equal Hmin");
        return;
      }
    }
  }
}
