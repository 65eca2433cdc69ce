/*
 * Integrates an ODE system from X to XEND with the explicit Dormand-Prince 5(4) pair and an
 * adaptive step. dopri reads the options, divides the work array into stage vectors and calls
 * dopcor, whose loop tries a step, estimates its error and then accepts it or retries with another
 * size. hinit supplies the first step when none is given. x, y and the result code are passed by
 * reference, so after an early stop the caller holds the last accepted point.
 */
#include "ode/Dopri.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ode/FailureReport.h"
#include "ode/FortranFormat.h"
#include "ode/MessageUnit.h"
#include "engine/EngineRoutines.h"


namespace {

// Dormand-Prince 5(4) coefficients.
constexpr double c2 = 0.2, c3 = 0.3, c4 = 0.8, c5 = 8.0 / 9.0;
// Each row of a coefficients adds up to the c of its stage, for example 3/40 + 9/40 = 0.3 = c3. A
// changed entry must keep that balance.
constexpr double a21 = 0.2;
constexpr double a31 = 3.0 / 40.0, a32 = 9.0 / 40.0;
constexpr double a41 = 44.0 / 45.0, a42 = -56.0 / 15.0, a43 = 32.0 / 9.0;
constexpr double a51 = 19372.0 / 6561.0, a52 = -25360.0 / 2187.0,
                 a53 = 64448.0 / 6561.0, a54 = -212.0 / 729.0;
constexpr double a61 = 9017.0 / 3168.0, a62 = -355.0 / 33.0,
                 a63 = 46732.0 / 5247.0, a64 = 49.0 / 176.0,
                 a65 = -5103.0 / 18656.0;
// This row gives the fifth-order solution itself. The second stage has weight zero in it, so there
// is no a72.
constexpr double a71 = 35.0 / 384.0, a73 = 500.0 / 1113.0, a74 = 125.0 / 192.0,
                 a75 = -2187.0 / 6784.0, a76 = 11.0 / 84.0;
// Differences between the fifth- and fourth-order weights. They add up to zero and yield the error
// without forming a second solution.
constexpr double e1 = 71.0 / 57600.0, e3 = -71.0 / 16695.0, e4 = 71.0 / 1920.0,
                 e5 = -17253.0 / 339200.0, e6 = 22.0 / 525.0, e7 = -1.0 / 40.0;

struct Tolerance {
  const double* rtol;
  const double* atol;
  int itol;
  // itol 0 means that both tolerances are scalars, any other value that both are arrays of n
  // entries. This differs from the four codes of the LSODE driver.
  double r(int i) const { return itol == 0 ? rtol[0] : rtol[i]; }
  double a(int i) const { return itol == 0 ? atol[0] : atol[i]; }
};


// Initial step guess for a method of order iord.
double hinit(int n, OdeRhs fcn, double x, const double* y, double posneg,
             const double* f0, double* f1, double* y1, int iord, double hmax,
             const Tolerance& tol) {
  long neq = n;
  double dnf = 0.0, dny = 0.0;
  for (int i = 0; i < n; ++i) {
    const double sk = tol.a(i) + tol.r(i) * std::fabs(y[i]);
    dnf += (f0[i] / sk) * (f0[i] / sk);
    dny += (y[i] / sk) * (y[i] / sk);
  }
  // Aims at an Euler increment of 1 percent of the solution's size: dny = 1 and dnf = 100 give 0.1
  // * 0.01 = 0.001. Norms near zero offer no scale, so 1e-6 is used instead.
  double h = (dnf <= 1e-10 || dny <= 1e-10) ? 1e-6 : std::sqrt(dny / dnf) * 0.01;
  h = std::min(h, hmax);
  h = std::copysign(h, posneg);
  for (int i = 0; i < n; ++i) y1[i] = y[i] + h * f0[i];
  double xh = x + h;
  fcn(&neq, &xh, y1, f1);
  double der2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double sk = tol.a(i) + tol.r(i) * std::fabs(y[i]);
    der2 += ((f1[i] - f0[i]) / sk) * ((f1[i] - f0[i]) / sk);
  }
  // The change of the derivative over the trial step, divided by h, estimates the second
  // derivative in the same weighted norm.
  der2 = std::sqrt(der2) / h;
  const double der12 = std::max(std::fabs(der2), std::sqrt(dnf));
  // Solves h^iord * der12 = 0.01. With iord = 5 and der12 = 0.32 this is 0.03125^0.2 = 0.5.
  const double h1 = der12 <= 1e-15 ? std::max(1e-6, std::fabs(h) * 1e-3)
                                   : std::pow(0.01 / der12, 1.0 / iord);
  // Growth is held to a hundred times the trial step. hmax must not be negative here, which dopcor
  // ensures before the call.
  h = std::min(std::min(100.0 * std::fabs(h), h1), hmax);
  return std::copysign(h, posneg);
}

// nstep counts attempts. Rejections before the first accepted step are left out of nrejct, so
// naccpt + nrejct can be less than nstep.
struct Counters {
  int nfcn = 0, nstep = 0, naccpt = 0, nrejct = 0;
};

void Report(const std::string& message, int code, double x, double xend,
            const Counters& k) {
  if (!ode_report::Begin(ode_report::Solver::kDormandPrince)) return;
  ode_report::Explain(code);
  ode_report::OriginalMessage("DOPRI", message);
  using fortfmt::FixedField;
  odemsg::WriteLine("   Time: X = " + FixedField(x, 10, 5) + "; Xend = " +
                    FixedField(xend, 10, 5));
  ode_report::Counts(k.naccpt, k.nrejct, k.nfcn);
  ode_report::End();
}

void dopcor(int n, OdeRhs fcn, double& x, double* y, double xend, double hmax,
            double& h, const Tolerance& tol, int& idid, int nmax, double uround,
            int nstiff, double safe, double beta, double fac1, double fac2,
            double* y1, double* k1, double* k2, double* k3, double* k4,
            double* k5, double* k6, double* ysti, Counters& cnt) {
  long neq = n;
  double facold = 1e-4;
  // A positive beta lets the error of the last accepted step influence the next size, which
  // smooths the step sequence. The default 0.04 gives an exponent of 0.2 - 0.03 = 0.17.
  const double expo1 = 0.2 - beta * 0.75;
  // The step is divided by the factor, so the limits on its growth are inverted: 0.2 and 10 become
  // 5 and 0.1.
  const double facc1 = 1.0 / fac1;
  const double facc2 = 1.0 / fac2;
  const double posneg = std::copysign(1.0, xend - x);
  double hlamb = 0.0;
  int iasti = 0, nonsti = 0;
  bool reject = false;
  bool last = false;

  auto fail = [&](int code, const std::string& message) {
    idid = code;
    odeerrorindex = code;
    Report(message, code, x, xend, cnt);
  };

  // k1 must hold the derivative at the start before hinit and the first step use it. Later steps
  // inherit it from the step before.
  EvaluateOnTrajectory(fcn, &neq, &x, y, k1);
  hmax = std::fabs(hmax);
  if (h == 0.0) h = hinit(n, fcn, x, y, posneg, k1, k2, k3, 5, hmax, tol);
  cnt.nfcn += 2;

  for (;;) {
    if (cnt.nstep > nmax) {
      fail(-2, " MORE THAN NMAX =" + fortfmt::IntField(nmax, 6) + " STEPS ARE NEEDED ");
      return;
    }
    // A step this short hardly changes x. At x = 1000 with a roundoff of 2.3e-16 the limit is |h|
    // = 2.3e-12.
    if (0.1 * std::fabs(h) <= std::fabs(x) * uround) {
      // A first step too short to take: the interval counts as covered when
      // it is within the absolute tolerance of the largest magnitude at hand.
      if (cnt.nstep == 0 &&
          std::fabs(xend - x) <= tol.a(0) * std::max(std::max(std::fabs(x), 1.0),
                                                     std::fabs(xend))) {
        idid = 1;
        return;
      }
      fail(-3, fortfmt::Record().Text(" STEP SIZE T0O SMALL, H=").Real(h).Str());
      return;
    }
    // Stretching by 1 percent avoids leaving a tiny remainder: from x = 0 to xend = 1.005 with h =
    // 1, the step becomes 1.005 and is the last.
    if ((x + 1.01 * h - xend) * posneg > 0.0) {
      h = xend - x;
      last = true;
    } else {
      last = false;
    }
    ++cnt.nstep;
    double xs;
    for (int i = 0; i < n; ++i) y1[i] = y[i] + h * a21 * k1[i];
    xs = x + c2 * h;
    fcn(&neq, &xs, y1, k2);
    for (int i = 0; i < n; ++i) y1[i] = y[i] + h * (a31 * k1[i] + a32 * k2[i]);
    xs = x + c3 * h;
    fcn(&neq, &xs, y1, k3);
    for (int i = 0; i < n; ++i)
      y1[i] = y[i] + h * (a41 * k1[i] + a42 * k2[i] + a43 * k3[i]);
    xs = x + c4 * h;
    fcn(&neq, &xs, y1, k4);
    for (int i = 0; i < n; ++i)
      y1[i] = y[i] + h * (a51 * k1[i] + a52 * k2[i] + a53 * k3[i] + a54 * k4[i]);
    xs = x + c5 * h;
    fcn(&neq, &xs, y1, k5);
    // Kept in ysti rather than y1, because the stiffness test later compares this point with the
    // new solution at the same x.
    for (int i = 0; i < n; ++i)
      ysti[i] = y[i] + h * (a61 * k1[i] + a62 * k2[i] + a63 * k3[i] + a64 * k4[i] +
                            a65 * k5[i]);
    double xph = x + h;
    fcn(&neq, &xph, ysti, k6);
    for (int i = 0; i < n; ++i)
      y1[i] = y[i] + h * (a71 * k1[i] + a73 * k3[i] + a74 * k4[i] + a75 * k5[i] +
                          a76 * k6[i]);
    // The seventh stage, taken at the new solution, can overwrite k2 because neither the solution
    // row nor the error row uses the second stage.
    fcn(&neq, &xph, y1, k2);
    // k4 becomes the error vector; its stage value is read in the same expression that replaces
    // it.
    for (int i = 0; i < n; ++i)
      k4[i] = (e1 * k1[i] + e3 * k3[i] + e4 * k4[i] + e5 * k5[i] + e6 * k6[i] +
               e7 * k2[i]) * h;
    cnt.nfcn += 6;
    double err = 0.0;
    for (int i = 0; i < n; ++i) {
      const double sk = tol.a(i) + tol.r(i) * std::max(std::fabs(y[i]), std::fabs(y1[i]));
      err += (k4[i] / sk) * (k4[i] / sk);
    }
    // The mean over the components keeps the acceptance limit of 1 independent of n.
    err = std::sqrt(err / n);
    const double fac11 = std::pow(err, expo1);
    double fac = fac11 / std::pow(facold, beta);
    // With the defaults, err = 1 on the first step gives 1 / 0.0001^0.04, about 1.45, and after
    // division by 0.9 about 1.61. The next step is then about 0.62 of this one.
    fac = std::max(facc2, std::min(facc1, fac / safe));
    double hnew = h / fac;
    if (err <= 1.0) {
      // The floor keeps a vanishing error from making the next step's divisor zero.
      facold = std::max(err, 1e-4);
      ++cnt.naccpt;
      // The stiffness test starts at accepted step number nstiff and afterwards runs just while
      // suspicious steps are on record.
      if (cnt.naccpt == nstiff || iasti > 0) {
        double stnum = 0.0, stden = 0.0;
        for (int i = 0; i < n; ++i) {
          stnum += (k2[i] - k6[i]) * (k2[i] - k6[i]);
          stden += (y1[i] - ysti[i]) * (y1[i] - ysti[i]);
        }
        // k2 and k6 are derivatives at the same x for two nearby solutions, so the ratio estimates
        // the largest eigenvalue in size, here multiplied by h.
        if (stden > 0.0) hlamb = h * std::sqrt(stnum / stden);
        if (hlamb > 3.25) {
          nonsti = 0;
          ++iasti;
          // Fifteen suspicious steps, with no run of six calm ones between them, end the
          // integration. x and y then still hold the previous accepted point.
          if (iasti == 15) {
            fail(-4, fortfmt::Record()
                         .Text(" THE PROBLEM SEEMS TO BECOME STIFF AT X = ")
                         .Real(x)
                         .Str());
            return;
          }
        } else {
          ++nonsti;
          if (nonsti == 6) iasti = 0;
        }
      }
      for (int i = 0; i < n; ++i) {
        // The derivative at the new point serves as the first stage of the next step, which is why
        // an attempt costs six evaluations and not seven.
        k1[i] = k2[i];
        y[i] = y1[i];
      }
      x = xph;
      if (last) {
        // Hands the proposed next size back, so that a following call can start from it without
        // hinit.
        h = hnew;
        idid = 1;
        return;
      }
      if (std::fabs(hnew) > hmax) hnew = posneg * hmax;
      // Straight after a rejection the step may not grow, which prevents a cycle of growing and
      // failing.
      if (reject) hnew = posneg * std::min(std::fabs(hnew), std::fabs(h));
      reject = false;
    } else {
      // A retry uses the present error alone: err = 32 gives 32^0.17 / 0.9, about 2, so h is
      // halved. If err is not a number, the acceptance test fails and std::min keeps facc1,
      // cutting h to a fifth with the default. y and k1 are untouched, so the retry starts from
      // the same point.
      hnew = h / std::min(facc1, fac11 / safe);
      reject = true;
      if (cnt.naccpt >= 1) ++cnt.nrejct;
      last = false;
    }
    h = hnew;
  }
}

}  // namespace

void dopri(int* pn, OdeRhs fcn, double* x, double* y, double* xend, double* rtol,
           double* atol, int* itol, double* work, int* lwork, int* iwork,
           int* liwork, int* idid) {
  // Nothing is read from or written to the work arrays here, so their counters keep whatever they
  // held.
  if (*x == *xend) {
    *idid = 1;
    return;
  }
  const int n = *pn;
  bool arret = false;
  // Zero selects unit 6; a negative number suppresses the messages about wrong inputs.
  const int iprint = iwork[2] == 0 ? 6 : iwork[2];
  int nmax = 100000;
  if (iwork[0] > 0) {
    nmax = iwork[0];
  } else if (iwork[0] < 0) {
    if (iprint > 0)
      WriteUnitLine(iprint, fortfmt::Record().Text(" WRONG INPUT IWORK(1)=").Int(iwork[0]).Str());
    arret = true;
  }
  // Without a setting of its own, the stiffness test waits until as many steps have been accepted
  // as nmax allows.
  const int nstiff = iwork[3] <= 0 ? nmax : iwork[3];
  const int nrdens = iwork[4];
  // A zero in these slots selects the default, so zero itself cannot be requested. For beta a
  // negative value does that instead.
  const double uround = work[0] == 0.0 ? 2.3e-16 : work[0];
  const double safe = work[1] == 0.0 ? 0.9 : work[1];
  const double fac1 = work[2] == 0.0 ? 0.2 : work[2];
  const double fac2 = work[3] == 0.0 ? 10.0 : work[3];
  double beta = work[4] == 0.0 ? 0.04 : work[4];
  if (beta < 0.0) beta = 0.0;
  // This difference is negative for a backward integration; dopcor takes its magnitude.
  const double hmax = work[5] == 0.0 ? *xend - *x : work[5];
  double h = work[6];

  // 20 option slots come first, then eight vectors of n. With n = 3 and nrdens = 0 the minimum is
  // 44.
  const long minWork = 8L * n + 20 + 5L * nrdens;
  if (*lwork < minWork) {
    if (iprint > 0)
      WriteUnitLine(iprint, fortfmt::Record()
                                .Text(" INSUFFICIENT STORAGE FOR WORK, MIN. LWORK=")
                                .Int(static_cast<int>(minWork))
                                .Str());
    arret = true;
  }
  const int minIwork = 20 + nrdens;
  if (*liwork < minIwork) {
    if (iprint > 0)
      WriteUnitLine(iprint, fortfmt::Record()
                                .Text(" INSUFFICIENT STORAGE FOR IWORK, MIN. LIWORK=")
                                .Int(minIwork)
                                .Str());
    arret = true;
  }
  // The checks above set a flag instead of returning, so one call reports each wrong input it
  // finds before giving up.
  if (arret) {
    *idid = -1;
    return;
  }
  double* base = work + 20;
  double* y1 = base;
  double* k1 = base + n;
  double* k2 = base + 2L * n;
  double* k3 = base + 3L * n;
  double* k4 = base + 4L * n;
  double* k5 = base + 5L * n;
  double* k6 = base + 6L * n;
  double* ysti = base + 7L * n;
  Tolerance tol{rtol, atol, *itol};
  Counters cnt;
  dopcor(n, fcn, *x, y, *xend, hmax, h, tol, *idid, nmax, uround, nstiff, safe, beta,
         fac1, fac2, y1, k1, k2, k3, k4, k5, k6, ysti, cnt);
  // Written after failures as well, so the last step size and the counters are there for
  // diagnosis.
  work[6] = h;
  iwork[16] = cnt.nfcn;
  iwork[17] = cnt.nstep;
  iwork[18] = cnt.naccpt;
  iwork[19] = cnt.nrejct;
}
