// ZUDOD's update of the thetas that no random effect touches: a short
// quasi-Newton run of all thetas on the objective over the resampled random
// effects (fcnefmpi). While the engine has insidenpsir set the minimiser's
// difference gradients hold the thetas paired with a random effect and the
// residual error, so the bare and mixratio-like thetas drive the step. The
// minimiser's Hessian factor is kept in flathess, from which the next call
// starts once the engine sets iflathess. When the step carries a theta past
// one of its bounds (or the residual deviation to its bound 0, where the
// likelihood would divide by 0), it is taken again from the same start in
// the unconstrained coordinates of the bound mapping, which keep every trial
// point and the result within the bounds; where no bound binds the step is
// the one it always was.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "engine/ThetaBounds.h"
#include "engines/sampling/MStepRoutines.h"
#include "ode/FortranFormat.h"

namespace {

// The start point, the typical sizes and the contiguous copy of the leading
// ntheta x ntheta block of h that the minimiser works on.
std::vector<double> start, typy, hessian;
// The thetas the call was entered with, put back after a stop request.
std::vector<double> entry;
// The thetas of a trial point of the step in the mapped coordinates, and
// that step's Hessian.
std::vector<double> trial, mappedHessian;

// Whether theta i's value v lies within its bounds; the residual deviation
// (the last theta, while the residual error is Gaussian) strictly above a
// lower bound.
bool Inside(int i, double v) {
  const GlobalVariables& g = global_variables;
  if (thetawithinbounds(i, v) != v) return false;
  const bool residual = i == g.ntheta && allowgaussianfit_() == 1;
  return !residual || nobound(g.thetalo(i)) || v > g.thetalo(i);
}

bool AllInside(int n, const double* theta) {
  for (int i = 1; i <= n; ++i)
    if (!Inside(i, theta[i - 1])) return false;
  return true;
}

// fcnefmpi at the thetas that the unconstrained point x maps to.
void MappedObjective(int* n, double* x, double* f) {
  boundmapinv(n, trial.data(), x);
  fcnefmpi(n, trial.data(), f);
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

// The step again from the thetas the call was entered with, in the mapped
// coordinates, from the minimiser's default first Hessian (the factor kept
// in flathess belongs to the thetas' own coordinates): xpls receives the
// thetas it reaches, within their bounds, and fpls its final objective.
void MappedStep(int nt, Settings s, double* fpls) {
  GlobalVariables& g = global_variables;
  Grow(trial, nt);
  mappedHessian.assign(static_cast<std::size_t>(nt) * nt, 0.0);
  boundmap(&nt, entry.data(), start.data());
  for (int i = 1; i <= nt; ++i) {
    const double x = std::fabs(start[i - 1]);
    // A mapped coordinate is already in units of the theta's typical size.
    typy[i - 1] = g.ibtype(i) != 0 ? std::fmax(x, 1.0) : x <= 1e-20 ? 1.0 : x;
  }
  g.iflathess = 0;  // the guard of the call puts the switch back
  int itrmcd = 0, icentral = s.iagflg, ianalytic = 0;
  minimiser::CollectiveObjectiveScope collective;  // fcnefmpi combines the processes
  umdriverb(&nt, start.data(), MappedObjective, d1fcn, typy.data(), &s.fscale, &s.ndigit,
            &s.itnlimit, &icentral, &s.gradtol, &s.stepmax, &s.steptol, g.xpls.data(), fpls,
            g.gpls.data(), &itrmcd, mappedHessian.data(), g.hessiandiagonal.data(),
            g.gradientcurrentiter.data(), g.newtonstepdirection.data(),
            g.diagonalscalingmatrix.data(), g.wrk.data(), &ianalytic);
  boundmapinv(&nt, g.xpls.data(), g.xpls.data());
  // A mapped search whose end still maps outside the bounds (a coordinate
  // pushed to where the inverse mapping rounds onto or past a bound): the
  // thetas stay where the call found them. The objective the call prints
  // afterwards is then the rejected point's; nothing else reads it.
  if (!AllInside(nt, g.xpls.data()))
    for (int i = 1; i <= nt; ++i) g.xpls(i) = entry[i - 1];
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
  {
    // fcnefmpi combines the processes: the minimiser stops on the shared
    // flag, at the same evaluation in every process.
    minimiser::CollectiveObjectiveScope collective;
    umdriverb(&nt, start.data(), fcnefmpi, d1fcn, typy.data(), &s.fscale, &s.ndigit,
              &s.itnlimit, &icentral, &s.gradtol, &s.stepmax, &s.steptol, g.xpls.data(), &fpls,
              g.gpls.data(), &itrmcd, hessian.data(), g.hessiandiagonal.data(),
              g.gradientcurrentiter.data(), g.newtonstepdirection.data(),
              g.diagonalscalingmatrix.data(), g.wrk.data(), &ianalytic);
  }
  for (int j = 1; j <= nt; ++j)
    for (int i = 1; i <= nt; ++i) g.h(i, j) = hessian[(i - 1) + (j - 1) * nt];

  int localstop = stoprequested_();
  checkforstop(&localstop);
  if (saveearlyvars.globalstop == 0) {
    for (int j = 1; j <= nt; ++j)
      for (int i = 1; i <= nt; ++i) g.flathess(i, j) = j <= i ? g.h(i, j) : 0.0;
    // Every process decides alike on the same xpls, so the collectives of
    // the second step and its stop check are entered by all or by none.
    if (!AllInside(nt, g.xpls.data())) {
      MappedStep(nt, s, &fpls);
      localstop = stoprequested_();
      checkforstop(&localstop);
    }
  }
  if (saveearlyvars.globalstop == 0) {
    if (myid == 0) {
      fortfmt::Record().Text("NPsir final obj.value=").Real(fpls).Write(stdout);
      std::fflush(stdout);
    }
    for (int i = 1; i <= nt; ++i) g.theta(i) = g.xpls(i);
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
