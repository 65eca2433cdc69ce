// The sub-problem quasi-Newton minimiser, run for every subject's random
// effects and for the small theta sub-problems: the method of umdriver, but
// quiet, without revert or best-vector store, stopped by this process's own
// stop request (by the combined one over an objective that all processes
// evaluate together), and able to start from and keep a Hessian factor per
// subject.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "engine/OmegaHelpers.h"
#include "ode/FortranFormat.h"

using namespace minimiser;

namespace {

std::vector<double> workPool;
bool workBusy = false;

void Copy(int n, const double* from, double* to) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

bool StopRequested() { return SubproblemStopRequested(); }

// Value and gradient from the analytic routine, which never sees a
// non-finite argument either.
void EvaluateWithGradient(MinValueGradient d1, int* n, double* x, double* f, double* g) {
  for (int i = 0; i < *n; ++i) {
    if (!std::isfinite(x[i])) {
      *f = std::nan("");
      for (int k = 0; k < *n; ++k) g[k] = std::nan("");
      return;
    }
  }
  d1(n, x, f, g);
}

double SumOf(int count, const double* a) {
  double s = 0;
  for (int i = 0; i < count; ++i) s += a[i];
  return s;
}

// The stored factors belong to the subject's random effects: a problem of
// lower order than leneta has no room for them.
bool StoreFits(int n) { return n >= global_variables.leneta; }

// Start Hessian: diag(sx^2) or the flat-prior factor, then the subject's
// stored factor when one is usable.
void StartHessian(int* n, double* sx, double* hess, double* buffer) {
  const GlobalVariables& g = global_variables;
  const int nn = *n;
  if (g.iflathess == 1) {
    getflatchol(n, buffer);
    choltofull(buffer, n, hess, n, n);
  } else {
    inithessunfac(n, sx, hess);
  }
  if (g.ibluphess == 1 && StoreFits(nn)) {
    getcholsub(n, buffer);
    const double s = SumOf(nn * nn, buffer);
    if (Good(s) && s != 0.0) choltofull(buffer, n, hess, n, n);
  }
}

// Value and gradient at x from the analytic routine; where it gives no
// usable value (the model's gradient run fails where its plain run need
// not), the objective and its forward-difference gradient. A usable value
// already known at x (known true) is kept and only the gradient is formed.
void AnalyticOrDifferences(MinValueGradient d1, MinObjective fcn, int* n, double* x, double* f,
                           double* g, double* sx, double* rnoise, bool known) {
  const double value = *f;
  EvaluateWithGradient(d1, n, x, f, g);
  if (Good(*f) || StopRequested()) return;
  if (known) {
    *f = value;
  } else {
    Evaluate(fcn, n, x, f);
    if (!Good(*f) || StopRequested()) return;
  }
  fdgradb(n, x, fcn, f, sx, rnoise, g);
}

// A stop request over an objective that all processes evaluate together (a
// population fit of the thetas): the last point whose value is known in full
// becomes the result, with code 6, so that the caller can keep the progress
// made. Every process stops at the same evaluation, so all hand back the
// same point. A per-subject minimisation leaves its result as it was.
void HandBackOnStop(int nn, const double* xc, double fc, const double* gc, double* xp,
                    double* fp, double* gp, int* itrmcd, bool newpoint) {
  if (saveearlyvars.collectiveobjective == 0) return;
  if (!newpoint) {
    *fp = fc;
    Copy(nn, xc, xp);
    Copy(nn, gc, gp);
  }
  *itrmcd = 6;
}

// The final factor for the subject; a factor that is not usable is kept as
// zeros, which the next start ignores.
void StoreFactor(int* n, double* hess) {
  const int nn = *n;
  if (global_variables.iblupopt != 1 || !StoreFits(nn)) return;
  if (!Good(SumOf(nn * nn, hess)))
    for (int i = 0; i < nn * nn; ++i) hess[i] = 0.0;
  putcholsub(hess, n);
}

}  // namespace

void umdriverb(int* n, double* xc, MinObjective fcn, MinValueGradient d1fcn,
               double* typx, double* fscale, int* ndigit, int* itnlimit,
               int* icentral, double* gradtol, double* stepmax,
               double* steptol, double* xp, double* fp, double* gp,
               int* itrmcd, double* hess, double* hdiag, double* gc,
               double* p, double* sx, double* wrk1, int* ianalytic) {
  const int nn = *n;
  ReusableWork work(workPool, workBusy, static_cast<std::size_t>(nn) * (nn + 2));
  double* w2 = work.data();
  double* w3 = w2 + nn;
  double* buffer = w3 + nn;
  // A stop request before the first stopping test must not leave a code
  // from an earlier call that reads as convergence.
  *itrmcd = 0;
  for (int i = 0; i < nn; ++i) xp[i] = gp[i] = p[i] = hdiag[i] = 0.0;
  double epsm = kEpsm;
  uminck(n, xc, typx, sx, fscale, gradtol, itnlimit, ndigit, &epsm, stepmax);
  double rnoise = RelativeNoise(*ndigit);
  int itncnt = 0, iconsecmax = 0, iretcd = -1, mxtake = 0;
  const bool analytic = *ianalytic != 0;

  double fc = 0;
  if (analytic) {
    AnalyticOrDifferences(d1fcn, fcn, n, xc, &fc, gc, sx, &rnoise, false);
  } else {
    Evaluate(fcn, n, xc, &fc);
    if (StopRequested()) return;
    if (Good(fc)) fdgradb(n, xc, fcn, &fc, sx, &rnoise, gc);
  }
  if (StopRequested()) return;
  if (zudodlocalvariables.insidenpsir != 0 && myid == 0)
    fortfmt::Record().Text("NPsir start obj.value= ").Real(fc).Write(stdout);
  if (!Good(fc)) {
    // Nothing to minimise from: the objective cannot be evaluated at the
    // start (its model fails there, say). The start comes back with its
    // value and code 3, as after a search that found no acceptable point;
    // the caller decides what an unusable value means.
    *fp = fc;
    Copy(nn, xc, xp);
    Copy(nn, gc, gp);
    *itrmcd = 3;
    return;
  }
  umstopb(n, xc, &fc, gc, wrk1, &itncnt, &iconsecmax, itrmcd, gradtol, steptol, sx, fscale,
          itnlimit, &iretcd, &mxtake);
  StartHessian(n, sx, hess, buffer);
  if (*itrmcd != 0) {
    *fp = fc;
    Copy(nn, xc, xp);
    Copy(nn, gc, gp);
    return;
  }

  for (;;) {
    ++itncnt;
    modelhess(n, hess, &epsm, sx, hdiag);
    for (;;) {  // repeated once with a central-difference gradient
      for (int i = 0; i < nn; ++i) wrk1[i] = -gc[i];
      lsolve(n, hess, p, wrk1);
      ltsolve(n, hess, p, p);
      linesearchb(n, xc, &fc, gc, p, xp, fp, fcn, &mxtake, &iretcd, stepmax, steptol, sx);
      if (StopRequested()) return HandBackOnStop(nn, xc, fc, gc, xp, fp, gp, itrmcd, false);
      if (iretcd != 1 || *icentral == -1) break;
      *icentral = -1;
      if (analytic) {
        double value = fc;
        AnalyticOrDifferences(d1fcn, fcn, n, xc, &value, gc, sx, &rnoise, true);
      } else {
        cdgradb(n, xc, fcn, sx, &rnoise, gc);
      }
      if (StopRequested()) return HandBackOnStop(nn, xc, fc, gc, xp, fp, gp, itrmcd, false);
    }
    for (int i = 0; i < nn; ++i) p[i] = xp[i] - xc[i];
    if (analytic)
      AnalyticOrDifferences(d1fcn, fcn, n, xp, fp, gp, sx, &rnoise, Good(*fp));
    else if (*icentral == -1)
      cdgradb(n, xp, fcn, sx, &rnoise, gp);
    else
      fdgradb(n, xp, fcn, fp, sx, &rnoise, gp);
    if (StopRequested()) return HandBackOnStop(nn, xc, fc, gc, xp, fp, gp, itrmcd, !analytic && Good(*fp));
    umstopb(n, xp, fp, gp, xc, &itncnt, &iconsecmax, itrmcd, gradtol, steptol, sx, fscale,
            itnlimit, &iretcd, &mxtake);
    if (*itrmcd != 0) {
      if (*itrmcd == 3) {
        *fp = fc;
        Copy(nn, xc, xp);
        Copy(nn, gc, gp);
      }
      StoreFactor(n, hess);
      return;
    }
    bfgsunfac(n, xc, xp, gc, gp, &epsm, hess, hdiag, &itncnt, &rnoise, wrk1, w2, w3);
    fc = *fp;
    Copy(nn, xp, xc);
    Copy(nn, gp, gc);
  }
}
