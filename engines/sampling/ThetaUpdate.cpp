// ZUDOD's update of the thetas that no random effect touches: a short
// quasi-Newton run of all thetas on the objective over the resampled random
// effects (fcnefmpi). While the engine has insidenpsir set the minimiser's
// difference gradients hold the thetas paired with a random effect and the
// residual error, so the bare and mixratio-like thetas drive the step. The
// minimiser's Hessian factor is kept in flathess, from which the next call
// starts once the engine sets iflathess. A trial point outside the thetas'
// bounds (or with the residual deviation at its lower bound, where the
// likelihood would divide by 0) is not evaluated: the objective fails there,
// so the line search steps back and the difference gradients take the other
// side, and every point the step reaches lies within the bounds.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/MStepRoutines.h"
#include "ode/FortranFormat.h"

namespace {

// The start point, the typical sizes and the contiguous copy of the leading
// ntheta x ntheta block of h that the minimiser works on.
std::vector<double> start, typy, hessian;
// The thetas the call was entered with, put back after a stop request.
std::vector<double> entry;
// The value of a trial point that is not evaluated: a failed evaluation.
constexpr double kRefused = 1e70;

// Whether theta i's value v lies within its bounds; the residual deviation
// (the last theta, while the residual error is Gaussian) strictly above
// its lower bound.
bool Inside(int i, double v) {
  const GlobalVariables& g = global_variables;
  if (thetawithinbounds(i, v) != v) return false;
  const bool residual = i == g.ntheta && allowgaussianfit_() == 1;
  return !residual || !(std::fabs(g.thetalo(i)) < 1e10) || v > g.thetalo(i);
}

// fcnefmpi at x, or a failed evaluation outside the bounds. Every process
// takes the same decision on the same x, so the objective's collectives
// stay in step.
void BoundedObjective(int* n, double* x, double* f) {
  for (int i = 1; i <= *n; ++i)
    if (!Inside(i, x[i - 1])) {
      *f = kRefused;
      return;
    }
  fcnefmpi(n, x, f);
}

// The minimiser's first-Hessian switches as the call found them, put back on
// every way out (a stop, and an exception raised by a model run too).
class SwitchGuard {
 public:
  SwitchGuard()
      : ibluphess_(global_variables.ibluphess), iflathess_(global_variables.iflathess) {}
  ~SwitchGuard() {
    global_variables.ibluphess = ibluphess_;
    global_variables.iflathess = iflathess_;
  }
  SwitchGuard(const SwitchGuard&) = delete;
  SwitchGuard& operator=(const SwitchGuard&) = delete;

 private:
  int ibluphess_, iflathess_;
};

struct Settings {
  int method = 0, iexp = 0, ndigit = 0, itnlimit = 0, iagflg = 0, iahflg = 0;
  double fscale = 0, dlt = 0, gradtol = 0, stepmax = 0, steptol = 0;
};

void Grow(std::vector<double>& v, std::size_t n) {
  if (v.size() < n + 1) v.resize(n + 1);
}

}  // namespace

void npsir(double* fout) {
  GlobalVariables& g = global_variables;
  SwitchGuard guard;
  g.ibluphess = 0;
  int nt = g.ntheta;
  settheta_(g.theta.data());
  g.sigmalchol = g.theta(nt);
  g.sigmasq = g.sigmalchol * g.sigmalchol;

  Grow(start, nt);
  Grow(entry, nt);
  for (int i = 1; i <= nt; ++i) entry[i - 1] = g.theta(i);
  Grow(typy, nt);
  Grow(hessian, static_cast<std::size_t>(nt) * nt);
  Settings s;
  dfault(&nt, g.theta.data(), typy.data(), &s.fscale, &s.method, &s.iexp, &s.ndigit,
         &s.itnlimit, &s.iagflg, &s.iahflg, &s.dlt, &s.gradtol, &s.stepmax, &s.steptol);
  for (int i = 1; i <= nt; ++i) {
    start[i - 1] = g.theta(i);
    typy[i - 1] = std::fabs(g.theta(i)) <= 1e-20 ? 1.0 : std::fabs(g.theta(i));
  }
  s.ndigit = g.ndigitblup;
  s.itnlimit = 3;
  s.stepmax = 10.0;
  for (int j = 1; j <= nt; ++j)
    for (int i = 1; i <= nt; ++i) hessian[(i - 1) + (j - 1) * nt] = g.h(i, j);

  double fpls = 0;
  int itrmcd = 0, icentral = s.iagflg, ianalytic = 0;
  umdriverb(&nt, start.data(), BoundedObjective, d1fcn, typy.data(), &s.fscale, &s.ndigit,
            &s.itnlimit, &icentral, &s.gradtol, &s.stepmax, &s.steptol, g.xpls.data(), &fpls,
            g.gpls.data(), &itrmcd, hessian.data(), g.hessiandiagonal.data(),
            g.gradientcurrentiter.data(), g.newtonstepdirection.data(),
            g.diagonalscalingmatrix.data(), g.wrk.data(), &ianalytic);
  for (int j = 1; j <= nt; ++j)
    for (int i = 1; i <= nt; ++i) g.h(i, j) = hessian[(i - 1) + (j - 1) * nt];

  int localstop = stoprequested_();
  checkforstop(&localstop);
  if (saveearlyvars.globalstop == 0) {
    for (int j = 1; j <= nt; ++j)
      for (int i = 1; i <= nt; ++i) g.flathess(i, j) = j <= i ? g.h(i, j) : 0.0;
    if (myid == 0) {
      fortfmt::Record().Text("NPsir final obj.value=").Real(fpls).Write(stdout);
      std::fflush(stdout);
    }
    // xpls is an accepted point, within the bounds; the start when the
    // minimiser accepted none.
    bool inside = true;
    for (int i = 1; i <= nt; ++i) inside = inside && Inside(i, g.xpls(i));
    for (int i = 1; i <= nt; ++i) g.theta(i) = inside ? g.xpls(i) : entry[i - 1];
  } else {
    // After a stop request xpls may be unset or an untried line-search
    // point, and the objective left theta at its last trial point: theta
    // goes back to the values the call was entered with.
    for (int i = 1; i <= nt; ++i) g.theta(i) = entry[i - 1];
    settheta_(g.theta.data());
    g.sigmalchol = g.theta(nt);
    g.sigmasq = g.sigmalchol * g.sigmalchol;
  }
  *fout = fpls;
}
