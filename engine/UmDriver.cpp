// The fixed-effect quasi-Newton minimiser: line search along the Newton step
// of a perturbed-Cholesky model Hessian, BFGS updates, finite-difference
// gradients (forward, switched to central after a failed line search), a
// revert to the last good values when the objective becomes unusable, the
// collective stop flag, and a warm start from the previous call's Hessian.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "engine/OmegaHelpers.h"
#include "ode/FortranFormat.h"

using namespace minimiser;

namespace {

// The iterate before the current one: where the minimiser goes back to when
// the objective becomes unusable.
struct LastGood {
  std::vector<double> x, g;
  double f = 0;
};

void Copy(int n, const double* from, double* to) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

void Revert(int n, const LastGood& ok, double* xc, double* xp, double* fc,
            double* fp, double* gc, double* gp, int* itrmcd) {
  *fc = *fp = ok.f;
  Copy(n, ok.x.data(), xc);
  Copy(n, ok.x.data(), xp);
  Copy(n, ok.g.data(), gc);
  Copy(n, ok.g.data(), gp);
  *itrmcd = 7;
  fortfmt::Record().Text("Function value became out of range.").Write(stdout);
  fortfmt::Record()
      .Text("Solution vector, function value and gradient were reverted to last good values.")
      .Write(stdout);
}

// The Hessian that the previous call left in hesswork, when the engine asks
// for a warm start and the stored matrix is large enough.
bool CanUseHessWork(int n) {
  const FoceEngineVariables& fe = foceenginevariables;
  return fe.ilbopt == 1 && fe.hesswork.created() && fe.hesswork.size() >= (long long)n * n;
}

// Gw.d: fixed notation with d significant digits and four trailing blanks
// when the rounded magnitude lies in [0.1, 10^d), else Ew.d.
std::string GField(double v, int w, int d) {
  if (std::isfinite(v)) {
    int k = 1;
    if (v != 0.0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*e", d - 1, v);
      k = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    }
    if (k >= 0 && k <= d) return fortfmt::FixedField(v, w - 4, d - k) + "    ";
  }
  return fortfmt::EField(v, w, d);
}

// The Laplacian engine's iteration line in the engine log and its progress
// report, both from the first process.
void LogIteration(double fp) {
  GlobalVariables& g = global_variables;
  if (myid != 0) return;
  if (std::FILE* log = std::fopen("tarvex7engine.log", "a")) {
    std::fprintf(log, "iteration = %s    LL value = %s\n",
                 fortfmt::IntField(g.itotaliter, 5).c_str(), GField(fp, 16, 8).c_str());
    std::fclose(log);
  }
  double ll = -fp;
  reportprogress_(&g.itotaliter, &ll);
}

}  // namespace

void umdriver(int* n, double* xc, MinObjective fcn, MinGradient /*d1fcn*/,
              double* typx, double* fscale, int* ndigit, int* itnlimit,
              int* icentral, double* gradtol, double* stepmax, double* steptol,
              double* xp, double* fp, double* gp, int* itrmcd, double* hess,
              double* hdiag, double* gc, double* p, double* sx, double* wrk1,
              double* wrk2, double* wrk3) {
  GlobalVariables& g = global_variables;
  const int nn = *n;
  const bool laplacian = g.idengine == 5;
  LastGood ok{std::vector<double>(xc, xc + nn), std::vector<double>(gc, gc + nn), *fp};
  *icentral = 0;
  for (int i = 0; i < nn; ++i) xp[i] = gp[i] = p[i] = hdiag[i] = 0.0;

  double epsm = kEpsm;
  uminck(n, xc, typx, sx, fscale, gradtol, itnlimit, ndigit, &epsm, stepmax);
  double rnoise = RelativeNoise(*ndigit);

  double fc = 0;
  if (laplacian) {
    getbestvecumdriver(&fc, xc, n);
  } else {
    Evaluate(fcn, n, xc, &fc);
    if (saveearlyvars.globalstop) return;
  }
  if (!Good(fc)) return Revert(nn, ok, xc, xp, &fc, fp, gc, gp, itrmcd);

  int iswitch = 0, iretcd = -1, mxtake = 0;
  fdgrad(n, xc, fcn, &fc, sx, &rnoise, gc, &iswitch);
  if (saveearlyvars.globalstop) return;
  if (iswitch == 1) {
    cdgrad(n, xc, fcn, sx, &rnoise, gc, &iretcd);
    if (saveearlyvars.globalstop) return;
    if (iretcd == 2) return Revert(nn, ok, xc, xp, &fc, fp, gc, gp, itrmcd);
  }

  int itncnt = 0, iconsecmax = 0;
  iretcd = -1;
  umstop(n, xc, &fc, gc, wrk1, &itncnt, &iconsecmax, stepmax, itrmcd, gradtol, steptol, sx,
         fscale, itnlimit, &iretcd, &mxtake);
  if (*itrmcd != 0) {
    *fp = fc;
    Copy(nn, xc, xp);
    Copy(nn, gc, gp);
    return;
  }

  inithessunfac(n, sx, hess);
  if (foceenginevariables.ilbhess == 1 && CanUseHessWork(nn))
    choltofull(foceenginevariables.hesswork.data(), n, hess, n, n);
  if (myid == 0)
    fortfmt::Record().Text("numprocs, LoopCounter =").Int(g.numprocs).Int(g.loopcounter)
        .Write(stdout);

  for (;;) {
    ++itncnt;
    ++g.itotaliter;
    if (myid == 0)
      fortfmt::Record().Text("itotaliter,itncnt,stepmax=").Int(g.itotaliter).Int(itncnt)
          .Real(*stepmax).Write(stdout);
    modelhess(n, hess, &epsm, sx, hdiag);
    iretcd = -1;
    for (;;) {  // repeated once with a central-difference gradient
      for (int i = 0; i < nn; ++i) wrk1[i] = -gc[i];
      lsolve(n, hess, p, wrk1);
      ltsolve(n, hess, p, p);
      if (myid == 0)
        fortfmt::Record().Text("new lineq search starts at fc = ").Real(fc).Write(stdout);
      linesearch(n, xc, &fc, gc, p, xp, fp, fcn, &mxtake, &iretcd, stepmax, steptol, sx,
                 icentral);
      if (saveearlyvars.globalstop) return;
      if (myid == 0)
        fortfmt::Record().Text("fc, fp on linesearch exit").Real(fc).Real(*fp).Write(stdout);
      if (fc > *fp && laplacian) {
        if (!isstopon_()) stopon_();
        putbestvectorumdriver(fp, xp, n);
      }
      if (iretcd != 1 || *icentral == -1) break;
      *icentral = -1;
      int gradret = 0;
      cdgrad(n, xc, fcn, sx, &rnoise, gc, &gradret);
      if (saveearlyvars.globalstop) return;
      if (gradret == 2) return Revert(nn, ok, xc, xp, &fc, fp, gc, gp, itrmcd);
    }
    for (int i = 0; i < nn; ++i) p[i] = xp[i] - xc[i];
    if (laplacian) {
      double fbest = 0;
      getbestvecumdriver(&fbest, wrk1, n);
    }
    if (*icentral == -1) {
      int gradret = 0;
      cdgrad(n, xp, fcn, sx, &rnoise, gp, &gradret);
      if (gradret == 2) return Revert(nn, ok, xc, xp, &fc, fp, gc, gp, itrmcd);
    } else {
      // A failed forward difference leaves the gradient of the previous
      // point in gp, never a stale or zero vector.
      Copy(nn, gc, gp);
      fdgrad(n, xp, fcn, fp, sx, &rnoise, gp, &iswitch);
    }
    umstop(n, xp, fp, gp, xc, &itncnt, &iconsecmax, stepmax, itrmcd, gradtol, steptol, sx,
           fscale, itnlimit, &iretcd, &mxtake);
    if (laplacian) LogIteration(*fp);
    if (*itrmcd != 0) {
      if (*itrmcd == 3) {
        *fp = fc;
        Copy(nn, xc, xp);
        Copy(nn, gc, gp);
      }
      break;
    }
    bfgsunfac(n, xc, xp, gc, gp, &epsm, hess, hdiag, &itncnt, &rnoise, wrk1, wrk2, wrk3);
    Copy(nn, xc, ok.x.data());
    Copy(nn, gc, ok.g.data());
    ok.f = fc;
    fc = *fp;
    Copy(nn, xp, xc);
    Copy(nn, gp, gc);
    *fscale = std::fabs(fc);
  }
  if (foceenginevariables.ilbopt == 1 && CanUseHessWork(nn)) {
    foceenginevariables.ilbhess = 1;
    Copy(nn * nn, hess, foceenginevariables.hesswork.data());
  }
}
