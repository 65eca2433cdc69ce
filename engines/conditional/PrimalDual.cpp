// Primal-dual interior-point optimiser of the weights of a discrete
// random-effect distribution on fixed support points. Each iteration solves
// one nsub x nsub positive definite system (Cholesky) and takes damped steps
// in the primal weights x, their dual slacks y and the subjects' duals w
// until complementarity, primal residual and duality gap reach 1e-10.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineFatal.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/StopRequest.h"
#include "engines/conditional/Nonparametric.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

constexpr double kTol = 1e-10;
// 0.99995 as single precision: each step stops just short of the boundary.
constexpr double kStepFrac = 0.9999499917030334;

// The optimiser cannot go on: why, on the console and in the engine log.
[[noreturn]] void Fail(const std::vector<Record>& lines) { EngineCannotGoOn(lines); }

void CheckInput(const double* psi, int np, int ns) {
  const char* where = "The limits are kNparMaxSubjects and kNparMaxPoints in Nonparametric.h";
  if (ns > kNparMaxSubjects) {
    Fail({Record().Text("nsub =").Int(ns).Text(" is greater than MAXSUBem=").Int(kNparMaxSubjects),
          Record().Text("MAXSUBem needs to be reset as large as nsub"), Record().Text(where)});
  }
  if (np > kNparMaxPoints) {
    Fail({Record().Text("npoint=").Int(np).Text(" larger than MAXACTem=").Int(kNparMaxPoints),
          Record().Text("MAXACTem needs to be reset as large as npoint"), Record().Text(where)});
  }
  const long long n = (long long)np * ns;
  for (long long k = 0; k < n; ++k)
    if (!(psi[k] >= 0)) Fail({Record().Text("psi matrix not non-negative - stop")});
}

void CholeskyFailureLines(int iter) {
  Record().Text("On iteration ").Int(iter).Write(stdout);
  for (const char* l :
       {"Hessian matrix could not be factored", "If iter>5, will go on and use current solution",
        "as answer.  Otherwise,", "Hessian matrix in interior point EM algorithm",
        "is singular.  Possibly number of grid points is",
        "too small, or assay coefficients are too large",
        "Try again with new assay polynomial or larger grid",
        "Suggested quick fix: rerun, select error model 2",
        "in response to the initial question; then enter a",
        "initial value gamma = 10.0 in response to the", "prompt for that value."})
    Record().Text(l).Write(stdout);
  std::fflush(stdout);
}

// ptx = psi x.
void PsiTimes(const double* psi, int np, int ns, const double* x, double* ptx) {
  std::fill(ptx, ptx + ns, 0.0);
  for (int j = 0; j < np; ++j) {
    const double* c = psi + (long long)j * ns;
    const double xj = x[j];
    for (int i = 0; i < ns; ++i) ptx[i] += c[i] * xj;
  }
}

// The system matrix sum_j psi(.,j) (x_j/y_j) psi(.,j)' + diag(ptx/w), lower
// triangle accumulated point by point and mirrored.
void BuildHessian(const double* psi, int np, int ns, const double* x, const double* y,
                  const double* ptx, const double* w, double* hess) {
  std::fill(hess, hess + (long long)ns * ns, 0.0);
  for (int j = 0; j < np; ++j) {
    const double* c = psi + (long long)j * ns;
    const double d = x[j] / y[j];
    for (int col = 0; col < ns; ++col) {
      const double a = c[col] * d;
      if (a == 0) continue;
      double* h = hess + (long long)col * ns;
      for (int r = col; r < ns; ++r) h[r] += c[r] * a;
    }
  }
  for (int col = 0; col < ns; ++col)
    for (int r = col + 1; r < ns; ++r) hess[(long long)r * ns + col] = hess[(long long)col * ns + r];
  for (int i = 0; i < ns; ++i) hess[(long long)i * ns + i] += ptx[i] / w[i];
}

double StepLength(const std::vector<double>& d, const std::vector<double>& v) {
  double m = -0.5;
  for (std::size_t j = 0; j < d.size(); ++j) m = std::min(m, d[j] / v[j]);
  return std::min(1.0, -kStepFrac / m);
}

// Normalises x, zeroes the weights not above 1e-4 / npoint and renormalises;
// then the duals and prices of the result.
void Finish(const double* psi, int np, int ns, double* x, double* dual, double* price) {
  double s = 0;
  for (int j = 0; j < np; ++j) s += x[j];
  double s2 = 0;
  for (int j = 0; j < np; ++j) {
    x[j] /= s;
    if (x[j] <= 1e-4 / np) x[j] = 0;
    s2 += x[j];
  }
  for (int j = 0; j < np; ++j) x[j] /= s2;
  PsiTimes(psi, np, ns, x, dual);
  for (int i = 0; i < ns; ++i) dual[i] = 1.0 / (ns * dual[i]);
  for (int j = 0; j < np; ++j) {
    const double* c = psi + (long long)j * ns;
    double p = 0;
    for (int i = 0; i < ns; ++i) p += c[i] * dual[i];
    price[j] = p;
  }
}

}  // namespace

void primaldual(const double* psi, int* npoint, int* nsub, double* xout, double* dual,
                double* price, double* fobj, double* gap) {
  const int np = *npoint, ns = *nsub;
  CheckInput(psi, np, ns);
  std::vector<double> x(np, 1.0), y(np), dx(np), dy(np), t(np);
  std::vector<double> w(ns), ptx(ns), dw(ns), hess((std::size_t)ns * ns);

  // Start: w from the row sums, then x and y scaled so that y > 0.
  PsiTimes(psi, np, ns, x.data(), ptx.data());
  for (int i = 0; i < ns; ++i) {
    if (!(ptx[i] > 0)) Fail({Record().Text("psi has a zero row - stop")});
    w[i] = 1.0 / ptx[i];
  }
  double shrink = 0;
  for (int j = 0; j < np; ++j) {
    const double* c = psi + (long long)j * ns;
    double s = 0;
    for (int i = 0; i < ns; ++i) s += c[i] * w[i];
    t[j] = s;
    shrink = std::max(shrink, s);
  }
  shrink *= 2;
  double mu = 0;
  for (int j = 0; j < np; ++j) {
    x[j] = shrink;
    y[j] = 1 - t[j] / shrink;
    mu += x[j] * y[j];
  }
  mu /= np;
  double rmax = -1e100;
  for (int i = 0; i < ns; ++i) {
    ptx[i] *= shrink;
    w[i] /= shrink;
    rmax = std::max(rmax, std::fabs(1 - w[i] * ptx[i]));
  }
  *gap = 1;
  *fobj = 0;
  for (int i = 0; i < ns; ++i) *fobj += std::log(ptx[i] / (shrink * np));
  double sig = 0;
  int iter = 0;
  const char lower = 'L';
  const int one = 1;

  while (!(mu <= kTol && rmax <= kTol && *gap <= kTol)) {
    ++iter;
    // Every process runs the same iterations on the same matrix, so each
    // checks the stop requests with the others once an iteration: all leave
    // at the same one, xout, dual and price as they came.
    if (StopRequestedTogether()) return;
    if (iter > kPrimalDualMaxIter) {
      Fail({Record().Text("primaldual failure: no convergence in").Int(kPrimalDualMaxIter)
                 .Text(" iterations")});
    }
    const double smu = sig * mu;
    BuildHessian(psi, np, ns, x.data(), y.data(), ptx.data(), w.data(), hess.data());
    int info = 0;
    dpotrf_(&lower, &ns, hess.data(), &ns, &info, 1);
    if (info != 0) {
      CholeskyFailureLines(iter);
      if (iter > 5) break;
      if (myid == 0) {
        EngineLog log;
        log.Line("NPar Fatal error: Hessian could not be factored");
      }
      throwmodelexception_();
    }
    for (int i = 0; i < ns; ++i) dw[i] = 1.0 / w[i];
    for (int j = 0; j < np; ++j) {
      const double* c = psi + (long long)j * ns;
      const double a = smu / y[j];
      for (int i = 0; i < ns; ++i) dw[i] -= c[i] * a;
    }
    dpotrs_(&lower, &ns, &one, hess.data(), &ns, dw.data(), &ns, &info, 1);
    for (int j = 0; j < np; ++j) {
      const double* c = psi + (long long)j * ns;
      double s = 0;
      for (int i = 0; i < ns; ++i) s += c[i] * dw[i];
      dy[j] = -s;
      dx[j] = smu / y[j] - x[j] - dy[j] * x[j] / y[j];
    }
    const double alfpri = StepLength(dx, x), alfdual = StepLength(dy, y);
    for (int j = 0; j < np; ++j) {
      x[j] += alfpri * dx[j];
      y[j] += alfdual * dy[j];
    }
    PsiTimes(psi, np, ns, x.data(), ptx.data());
    for (int i = 0; i < ns; ++i) w[i] += alfdual * dw[i];

    rmax = -1e100;
    double slw = 0, slp = 0;
    for (int i = 0; i < ns; ++i) {
      rmax = std::max(rmax, std::fabs(1 - w[i] * ptx[i]));
      slw += std::log(w[i]);
      slp += std::log(ptx[i]);
    }
    *gap = std::fabs(slw + slp) / (std::fabs(slp) + 1);
    mu = 0;
    double sx = 0;
    for (int j = 0; j < np; ++j) {
      mu += x[j] * y[j];
      sx += x[j];
    }
    mu /= np;
    if (mu < kTol && rmax > kTol)
      sig = 1;
    else
      sig = std::min(0.3, std::max({(1 - alfpri) * (1 - alfpri), (1 - alfdual) * (1 - alfdual),
                                     (rmax - mu) / (rmax + 100 * mu)}));
    double f = 0;
    for (int i = 0; i < ns; ++i) f += std::log(ptx[i] / sx);
    *fobj = f;
    if (!(f > -1e60 && f < 1e60)) Fail({Record().Text("primaldual failure: fobj=NaN or out of range")});
  }
  Finish(psi, np, ns, x.data(), dual, price);
  std::copy(x.begin(), x.end(), xout);
}
