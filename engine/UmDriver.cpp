// The fixed-effect quasi-Newton minimiser: line search along the Newton step
// of a perturbed-Cholesky model Hessian, BFGS updates, finite-difference
// gradients (forward, switched to central after a failed line search), a
// revert to the last good values when the objective becomes unusable, the
// collective stop flag, and a warm start from the previous call's Hessian.
// In the Laplacian engine, whose objective re-estimates the random effects
// at every point, the differences take their steps from the curvatures they
// meet, and a call starts with a central difference whose curvatures may
// seed its starting Hessian; near an optimum, once a central difference has
// met the curvatures, the gradients are forward differences at its step
// less their curvature error (GradientSteps.h), and where the Newton step
// promises no more than the objective's noise the call ends after that one
// last step.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "engine/EngineStartFiles.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engine/MinimiserCommon.h"
#include "engine/MinimiserStall.h"
#include "engine/OmegaHelpers.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"

using namespace minimiser;

namespace {

// The Lindstrom-Bates engine's gap tolerance, 0.001 held in single precision.
constexpr double kLbGapTol = 0.0010000000474974513;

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

// The Laplacian engine's iteration line in the engine log and its progress
// report, both from the first process; the report's thetas are those of the
// new point xp (the minimiser's coordinates mapped back).
void LogIteration(const double* xp, double fp) {
  GlobalVariables& g = global_variables;
  if (myid != 0) return;
  if (std::FILE* log = std::fopen(EngineLogPath(false).c_str(), "a")) {
    std::fprintf(log, "iteration = %s    LL value = %s\n",
                 fortfmt::IntField(g.itotaliter, 5).c_str(), fortfmt::GField(fp, 16, 8).c_str());
    std::fclose(log);
  }
  double ll = -fp;
  std::vector<double> theta(g.ntheta > 0 ? g.ntheta : 1, 0.0);
  int nt = g.ntheta;
  boundmapinv(&nt, theta.data(), const_cast<double*>(xp));
  reportprogress_(&g.itotaliter, &ll, theta.data());
}

}  // namespace

namespace {

// One call of umdriver: its arguments and the state its steps share.
struct UmRun {
  int* n;
  int nn;
  double *xc, *xp, *fp, *gc, *gp, *p, *hess, *hdiag, *sx, *wrk1, *wrk2, *wrk3;
  MinObjective fcn;
  double *typx, *fscale, *gradtol, *stepmax, *steptol;
  int *ndigit, *itnlimit, *icentral, *itrmcd;
  bool beststore = false;  // the minimiser works with the best-vector store
  bool laplacian = false;  // the Laplacian engine: log lines, progress report
  // The Laplacian engine over the best-vector store: difference steps from
  // the curvatures met (GradientSteps.h).
  bool curvsteps = false;
  // The Lindstrom-Bates engine's direct minimisation: iterations in a row
  // that lowered the objective by no more than its gap tolerance. Two end
  // the call with code 2 whatever the gradient; the engine then applies its
  // own gradient test to that end (FoceEndGradient.cpp), and goes on where
  // it fails.
  bool objectivetest = false;
  int smallsteps = 0;
  LastGood ok = LastGood();
  // The curvatures the central differences met (best-vector store only).
  gradientsteps::Curvatures curv{};
  double epsm = kEpsm, rnoise = 0, fc = 0;
  int itncnt = 0, iconsecmax = 0, iretcd = -1, mxtake = 0, iswitch = 0;
  // The value at the current point has been evaluated in full; the current
  // point is no longer the start.
  bool started = false, moved = false;
  // The re-test of a forward end found it short: the next iteration starts
  // from the Hessian of the curvatures its central difference met.
  bool reseed = false;
  // The curvatures were met near the current point (by a re-test or by a
  // restart's first central difference, near an optimum) and the Newton
  // step on them stays within the central step (NewtonWithinSteps): the
  // gradients after it are forward differences less their curvature error.
  bool curvknown = false;
  // The last gradient taken (gp, then gc) was such a corrected difference.
  bool corrected = false;
  // The model Hessian was started from the curvatures met (a restart's
  // starting Hessian or SeedFromCurvatures): the Newton step on it measures
  // what is left near the optimum.
  bool seeded = false;
  // The Newton step at an accurate gradient promises no more than
  // kLastStepNoise times the noise (LastStepIfWithinNoise): the next
  // iteration is the last (laststepnext); in it (laststep) the call ends
  // after the step, with code 3. No gradient is taken at the step's point:
  // what it could still show lies within the noise, and a restart from
  // there would end at once (the end counts as settled). The result carries
  // the gradient of the point the step left, for the checks of the end.
  bool laststepnext = false, laststep = false;

  // A stop request: the last point whose value is known in full becomes the
  // result, with code 6, so that the caller can keep the progress made
  // (the new point when its gradient was under way, else the current one).
  // Over the best-vector store the store holds that progress already.
  void HandBack(bool newpoint) {
    if (beststore || !started || (!newpoint && !moved)) return;
    if (!newpoint) ResultIsCurrent();
    *itrmcd = 6;
  }
  void Revert() { ::Revert(nn, ok, xc, xp, &fc, fp, gc, gp, itrmcd); }
  // Central and forward differences at x of value f; in the Laplacian
  // engine with the steps of the curvatures met.
  void Central(double* x, double f, double* g, int* ret) {
    corrected = false;
    gradientsteps::CentralGradient(n, x, fcn, f, sx, &rnoise, g, ret, curvsteps ? &curv : nullptr);
  }
  void Forward(double* x, double* f, double* g) {
    corrected = false;
    gradientsteps::ForwardGradient(n, x, fcn, f, sx, &rnoise, g, &iswitch,
                                   curvsteps ? &curv : nullptr);
  }
  // The forward difference less the curvatures' error (near an optimum).
  void Corrected(double* x, double f, double* g, int* ret) {
    corrected = true;
    gradientsteps::CorrectedForwardGradient(n, x, fcn, f, sx, &rnoise, g, ret, curv);
  }
  void Stop(double* x, double* f, double* g) {
    umstop(n, x, f, g, x == xc ? wrk1 : xc, &itncnt, &iconsecmax, stepmax, itrmcd, gradtol,
           steptol, sx, fscale, itnlimit, &iretcd, &mxtake);
  }
  // The current point becomes the result.
  void ResultIsCurrent() {
    *fp = fc;
    Copy(nn, xc, xp);
    Copy(nn, gc, gp);
  }
  // Value and gradient at the start; false when the call ends there.
  bool Start();
  // Newton step and line search, once more with a central-difference
  // gradient after a failed search; false when the call ends there.
  bool SearchAlongNewtonStep();
  // Gradient at the new point; false when the call ends there.
  bool GradientAtNewPoint();
  // A converged end on a forward difference that may pass the gradient
  // test only through its curvature error is tested again on a central
  // difference; where that fails the test, the minimiser goes on with
  // accurate gradients (SeedFromCurvatures); false when the call ends
  // there.
  bool ConfirmForwardEnd();
  // The decrease of -LL that the Newton step at gradient g promises on the
  // model Hessian (its factor in hess) or on the curvatures met, whichever
  // is larger: the model covers an entry whose curvature is not known.
  double NewtonPromise(const double* g);
  // Whether the way left from the current point (xc, gradient gc) lies
  // where the curvatures were met: the Newton step on them promises at
  // most kNearOptimum and stays within the central step.
  bool WhereCurvaturesWereMet() const {
    return curv.NewtonDecrease(gc) <= gradientsteps::kNearOptimum &&
           curv.NewtonWithinSteps(xc, gc, sx, rnoise);
  }
  // Where the Newton step at the new point's gradient (gp) promises no more
  // than times the objective's noise, the next iteration is the last (the
  // console notes why). Called where that promise can be trusted: at the
  // re-test's central difference (kLastStepNoise times), and within the
  // noise itself at a forward difference less its curvature error on a
  // model Hessian started from the curvatures met. The promise reads the
  // objective as a quadratic; along a curved valley the steps go on
  // gaining more than it says: on a model Hessian built by secant updates
  // of forward differences, a central difference after a failed line
  // search promised under ten times the noise on a simulated theoph data
  // set (Laplace) while the steps after it gained 6e-4, and on indometh
  // (quadrature) a corrected difference after a restart promised as little
  // where the next four steps gained 7e-5, thirteen times the noise.
  void LastStepIfWithinNoise(double times, const char* note);
  void Advance();
  // After a re-test that found the forward end short, where the way left
  // lies where the curvatures were met (the Newton step on them promises at
  // most kNearOptimum and stays within the central step, NewtonWithinSteps):
  // the model Hessian restarts from the curvatures the central difference
  // met (the typical sizes' squares where none is known), as a restart's
  // does, and the gradients from there on are forward differences less
  // their curvature error. The secant updates of the forward gradients,
  // whose curvature error was as large as the slopes left, had made a model
  // along which each step gained a few hundred-thousandths of -LL (theoph:
  // five central differences from the re-test to the gradient test's pass,
  // then a second pass). Further away the re-test's central differences go
  // on with the model as it is: the curvatures met need not describe the
  // objective along the way, and a model of them alone cost a simulated
  // theoph data set a fifth more central differences.
  void SeedFromCurvatures();
  // An end on the step test (code 2) whose gradient was a forward
  // difference less the curvatures' error, unless the Newton step on the
  // curvatures met promises no more than the noise (every one known), where
  // no step could show a decrease: a central difference, whose error is
  // some third of that one's, gives the gradient test its verdict (code 1
  // where it passes); where it fails and its own Newton step is not within
  // the noise, the minimiser goes on with central differences, as after a
  // failed line search. Near the optimum the corrected difference's error
  // alone can keep the test from passing (ivwt, Laplace from CEps x 0.01).
  void ConfirmCorrectedEnd();
};

bool UmRun::Start() {
  if (beststore) {
    getbestvecumdriver(&fc, xc, n);
  } else {
    Evaluate(fcn, n, xc, &fc);
    if (Stopped()) return false;
  }
  if (!Good(fc)) return Revert(), false;
  started = true;
  // The Laplacian engine's call starts with central differences, which
  // measure the curvatures the later steps follow.
  if (curvsteps) {
    curv.Forget(nn);
    Central(xc, fc, gc, &iretcd);
    if (Stopped()) return false;
    if (iretcd == 2) return Revert(), false;
  } else {
    Forward(xc, &fc, gc);
    if (Stopped()) return false;
  }
  if (iswitch == 1) {
    Central(xc, fc, gc, &iretcd);
    if (Stopped()) return false;
    if (iretcd == 2) return Revert(), false;
  }
  iretcd = -1;
  Stop(xc, &fc, gc);  // only the gradient test can end the call here
  if (*itrmcd != 0) return ResultIsCurrent(), false;
  return true;
}

bool UmRun::SearchAlongNewtonStep() {
  for (;;) {
    for (int i = 0; i < nn; ++i) wrk1[i] = -gc[i];
    lsolve(n, hess, p, wrk1);
    ltsolve(n, hess, p, p);
    if (myid == 0)
      fortfmt::Record().Text("new lineq search starts at fc = ").Real(fc).Write(stdout);
    linesearch(n, xc, &fc, gc, p, xp, fp, fcn, &mxtake, &iretcd, stepmax, steptol, sx,
               icentral);
    if (Stopped()) return false;
    if (myid == 0)
      fortfmt::Record().Text("fc, fp on linesearch exit").Real(fc).Real(*fp).Write(stdout);
    if (fc > *fp && beststore) {
      if (!isstopon_()) stopon_();
      putbestvectorumdriver(fp, xp, n);
    }
    // A failed search on forward differences, their curvature error
    // removed or not, is tried again on a central difference, which the
    // minimiser keeps from there on.
    if (iretcd != 1 || (*icentral == -1 && !corrected) || laststep) return true;
    *icentral = -1;
    curvknown = false;
    int gradret = 0;
    Central(xc, fc, gc, &gradret);
    if (Stopped()) return false;
    if (gradret == 2) return Revert(), false;
    // Near the optimum, the curvatures just met serve the gradients from
    // here on: forward differences less their error, for half the
    // evaluations of a central one (the model Hessian stays as the secant
    // updates built it).
    if (curvsteps)
      curvknown = WhereCurvaturesWereMet();
  }
}

bool UmRun::GradientAtNewPoint() {
  if (beststore) {
    double fbest = 0;  // only the reset of the eta tables matters here
    getbestvecumdriver(&fbest, wrk1, n);
  }
  if (*icentral == -1) {
    int gradret = 0;
    if (curvknown)
      Corrected(xp, *fp, gp, &gradret);
    else
      Central(xp, *fp, gp, &gradret);
    if (gradret == 2) return Revert(), false;
  } else {
    // A failed forward difference leaves the gradient of the previous
    // point in gp, never a stale or zero vector.
    Copy(nn, gc, gp);
    Forward(xp, fp, gp);
  }
  return true;
}

bool UmRun::ConfirmForwardEnd() {
  if (!curvsteps || *itrmcd != 1 || *icentral == -1 ||
      !gradientsteps::ForwardEndUnsure(curv, nn, xp, *fp, gp, sx, *fscale, rnoise, *gradtol))
    return true;
  if (myid == 0)
    fortfmt::Record().Text("forward difference may pass only through its curvature error")
        .Write(stdout);
  *icentral = -1;
  int gradret = 0;
  Central(xp, *fp, gp, &gradret);
  if (gradret == 2) return Revert(), false;
  Stop(xp, fp, gp);  // on a stop request the caller hands the point back
  reseed = *itrmcd == 0;
  if (reseed)
    LastStepIfWithinNoise(gradientsteps::kLastStepNoise,
                          "Newton step within ten times the noise at the re-test: one last step");
  return true;
}

void UmRun::LastStepIfWithinNoise(double times, const char* note) {
  if (laststepnext || NewtonPromise(gp) > times * gradientsteps::Noise(*fp, rnoise)) return;
  laststepnext = true;
  if (myid == 0) fortfmt::Record().Text(note).Write(stdout);
}

double UmRun::NewtonPromise(const double* g) {
  Copy(nn, g, wrk2);
  lsolve(n, hess, wrk3, wrk2);
  double model = 0;
  for (int i = 0; i < nn; ++i) model += 0.5 * wrk3[i] * wrk3[i];
  return std::fmax(model, curv.NewtonDecrease(g));
}

// The new point becomes the current one; the current one the last good.
void UmRun::Advance() {
  bfgsunfac(n, xc, xp, gc, gp, &epsm, hess, hdiag, &itncnt, &rnoise, wrk1, wrk2, wrk3);
  Copy(nn, xc, ok.x.data());
  Copy(nn, gc, ok.g.data());
  ok.f = fc;
  moved = true;
  fc = *fp;
  Copy(nn, xp, xc);
  Copy(nn, gp, gc);
  *fscale = std::fabs(fc);
}

void UmRun::SeedFromCurvatures() {
  reseed = false;
  if (!WhereCurvaturesWereMet()) return;
  inithessunfac(n, sx, hess);
  curv.SeedHessian(gc, hess);
  curvknown = true;
  seeded = true;
  if (myid == 0)
    fortfmt::Record().Text("model Hessian from the curvatures met, Newton decrease =")
        .Real(curv.NewtonDecrease(gc)).Write(stdout);
}

void UmRun::ConfirmCorrectedEnd() {
  if (!corrected || *itrmcd != 2) return;
  const double noise = gradientsteps::Noise(*fp, rnoise);
  if (curv.WithinNoise(gp, noise)) return;  // no step can show a decrease
  curvknown = false;
  if (myid == 0)
    fortfmt::Record().Text("central difference at an end the gradient test did not confirm")
        .Write(stdout);
  int gradret = 0;
  Central(xp, *fp, gp, &gradret);
  if (Stopped()) {
    *itrmcd = 6;
    return;
  }
  if (gradret == 2) return;  // the end stands, with the gradient it had
  if (ScaledGradient(nn, xp, *fp, gp, sx, *fscale) <= *gradtol)
    *itrmcd = 1;
  else if (!curv.WithinNoise(gp, noise))
    *itrmcd = 0;
}

}  // namespace

namespace {

void Minimise(int* n, double* xc, MinObjective fcn, double* typx, double* fscale, int* ndigit,
              int* itnlimit, int* icentral, double* gradtol, double* stepmax, double* steptol,
              double* xp, double* fp, double* gp, int* itrmcd, double* hess, double* hdiag,
              double* gc, double* p, double* sx, double* wrk1, double* wrk2, double* wrk3) {
  GlobalVariables& g = global_variables;
  const int nn = *n;
  UmRun r{n, nn, xc, xp, fp, gc, gp, p, hess, hdiag, sx, wrk1, wrk2, wrk3, fcn,
          typx, fscale, gradtol, stepmax, steptol, ndigit, itnlimit, icentral, itrmcd};
  r.beststore = MinimiserUsesBestStore();
  r.laplacian = g.idengine == 5;
  r.curvsteps = r.beststore && r.laplacian;
  r.objectivetest = g.idengine == 3 && foceenginevariables.ilbdirect == 1;
  r.ok = LastGood{std::vector<double>(xc, xc + nn), std::vector<double>(gc, gc + nn), *fp};
  *icentral = 0;
  for (int i = 0; i < nn; ++i) xp[i] = gp[i] = p[i] = hdiag[i] = 0.0;
  uminck(n, xc, typx, sx, fscale, gradtol, itnlimit, ndigit, &r.epsm, stepmax);
  r.rnoise = RelativeNoise(*ndigit);
  gradientsteps::NoteEndWithinNoise(false);
  if (!r.Start()) {
    if (Stopped()) r.HandBack(false);
    return;
  }

  // A restart of the Laplacian engine from its best point ends there when
  // the Newton step on the curvatures that its central difference met
  // promises no more than the objective's noise: no line search could tell
  // a lower point from the noise (code 3).
  const bool restart = r.curvsteps && g.loopcounter > 1 && laglenginevariables.plainstart == 0;
  if (restart && r.curv.WithinNoise(gc, gradientsteps::Noise(r.fc, r.rnoise))) {
    if (myid == 0)
      fortfmt::Record().Text("Newton decrease on the curvatures met within the noise =")
          .Real(r.curv.NewtonDecrease(gc)).Write(stdout);
    *itrmcd = 3;
    r.ResultIsCurrent();
    return;
  }
  // A restart of the Laplacian engine from its best point (not its first
  // pass, from the user's start) may take the curvatures met as its
  // starting Hessian.
  inithessunfac(n, sx, hess);
  if (foceenginevariables.ilbhess == 1 && CanUseHessWork(nn))
    choltofull(foceenginevariables.hesswork.data(), n, hess, n, n);
  else if (restart && r.curv.SeedHessian(gc, hess)) {
    if (myid == 0)
      fortfmt::Record().Text("starting Hessian from the curvatures met, Newton decrease =")
          .Real(r.curv.NewtonDecrease(gc)).Write(stdout);
    // So near an optimum a forward difference at its own step errs by more
    // than the gradient test allows, and its failed line search would fall
    // back to central differences anyway: the restart takes accurate
    // gradients from its start, forward differences less the error of the
    // curvatures just met.
    *icentral = -1;
    r.curvknown = r.curv.NewtonWithinSteps(xc, gc, sx, r.rnoise);
    r.seeded = true;
  }
  if (myid == 0)
    fortfmt::Record().Text("numprocs, LoopCounter =").Int(g.numprocs).Int(g.loopcounter)
        .Write(stdout);
  for (;;) {
    ++r.itncnt;
    ++g.itotaliter;
    if (myid == 0)
      fortfmt::Record().Text("itotaliter,itncnt,stepmax=").Int(g.itotaliter).Int(r.itncnt)
          .Real(*stepmax).Write(stdout);
    modelhess(n, hess, &r.epsm, sx, hdiag);
    r.iretcd = -1;
    if (!r.SearchAlongNewtonStep()) {
      if (Stopped()) r.HandBack(false);
      return;
    }
    if (r.laststep) {  // the new point, or the current one, is the result
      *itrmcd = 3;
      if (r.iretcd == 1) {  // the last step found no lower point
        r.ResultIsCurrent();
        break;
      }
      Copy(nn, gc, gp);
      if (r.laplacian) LogIteration(xp, *fp);
      break;
    }
    for (int i = 0; i < nn; ++i) p[i] = xp[i] - xc[i];
    if (!r.GradientAtNewPoint()) return;
    if (Stopped()) return r.HandBack(true);
    r.Stop(xp, fp, gp);
    if (!r.ConfirmForwardEnd()) return;
    if (Stopped()) return r.HandBack(true);
    if (r.laplacian) LogIteration(xp, *fp);
    if (*itrmcd == 0 && r.objectivetest) {
      r.smallsteps = r.fc - *fp <= kLbGapTol ? r.smallsteps + 1 : 0;
      if (r.smallsteps >= 2) *itrmcd = 2;
    }
    r.ConfirmCorrectedEnd();
    if (Stopped()) return r.HandBack(true);
    if (*itrmcd == 0 && r.corrected && r.seeded)
      r.LastStepIfWithinNoise(1.0, "Newton step within the noise: one last step");
    if (*itrmcd != 0) {
      if (*itrmcd == 3) r.ResultIsCurrent();
      break;
    }
    r.Advance();
    if (r.reseed) r.SeedFromCurvatures();
    r.laststep = r.laststepnext;
  }
  // The result's gradient a central difference: the next restart's test of
  // the noise (above) can be made here.
  // An end after the last step is as settled: a restart would take it again.
  if (r.curvsteps && *icentral == -1)
    gradientsteps::NoteEndWithinNoise(
        r.laststep || r.curv.WithinNoise(gp, gradientsteps::Noise(*fp, r.rnoise)));
  if (foceenginevariables.ilbopt == 1 && CanUseHessWork(nn)) {
    foceenginevariables.ilbhess = 1;
    Copy(nn * nn, hess, foceenginevariables.hesswork.data());
  }
}

}  // namespace

void umdriver(int* n, double* xc, MinObjective fcn, MinGradient /*d1fcn*/,
              double* typx, double* fscale, int* ndigit, int* itnlimit,
              int* icentral, double* gradtol, double* stepmax, double* steptol,
              double* xp, double* fp, double* gp, int* itrmcd, double* hess,
              double* hdiag, double* gc, double* p, double* sx, double* wrk1,
              double* wrk2, double* wrk3) {
  Minimise(n, xc, fcn, typx, fscale, ndigit, itnlimit, icentral, gradtol, stepmax, steptol, xp,
           fp, gp, itrmcd, hess, hdiag, gc, p, sx, wrk1, wrk2, wrk3);
  // Every process ends with the same values, so every one notes the same.
  const double rgx = ScaledGradient(*n, xp, *fp, gp, sx, *fscale);
  NoteMinimiserEnd(*itrmcd, GradientChange(*n, xp, gp, sx), *gradtol,
                   LargestGradientEntry(*n, xp, gp, sx));
  if (myid == 0 && (*itrmcd == 2 || *itrmcd == 3))
    fortfmt::Record().Text("scaled gradient at the result and tol =").Real(rgx).Real(*gradtol)
        .Write(stdout);
}
