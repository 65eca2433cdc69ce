// One subject of the random-effect estimation: minimise its eta objective
// from its current etas, form the eta Hessian at the mode (finite
// differences of the model's objective, or the linearisation), and the
// Laplace or adaptive-quadrature value of its minus log marginal likelihood.
#include <cmath>
#include <cstdio>

#include "engine/AdaptiveQuadrature.h"
#include "engine/EngineFatal.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/FiniteDiffHessian.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/MinimiserCommon.h"
#include "engine/MinimiserStall.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"
#include "engines/conditional/EstBlupsSubject.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;
EstBlupsVariables& b = estblupsvariables;

// Minimiser settings of one subject.
struct Settings {
  double fscale = 1, dlt = -1, gradtl = 0, stepmx = 0, steptl = 0;
  int method = 1, iexp = 1, ndigit = -1, itnlim = 150, iagflg = 1, iahflg = 0;
};

// The gradient tolerance of the eta searches of the Laplacian engine's
// objective when its eta Hessians are second differences (the Laplace
// approximation, with or without quadrature). A subject's value depends on
// its mode to first order, through the Hessian taken there, so the objective
// is only as good as the modes: at the default tolerance (a scaled gradient
// of 5e-15^(1/3), about 1.7e-5) they were good to about 1e-5, and the
// population objective of 80 subjects went up and down by 1e-4 and more
// between neighbouring points. Its minimiser then stopped (ReturnCode 3)
// where that noise began, the best point it kept was the lowest of the
// noise, not the objective at the estimates, and the second differences of
// the standard errors took the noise for curvature (15 % too small). The
// scaled gradient asked for here is the relative precision that the
// minimiser of the fixed effects takes the objective to have (ndigitlagl
// digits), but no finer than central differences of an objective good to
// ndigitblup digits resolve, and never coarser than the default. (FOCE-ELS,
// whose first-order Hessian changes less with the mode, keeps the default:
// there the finer modes cost up to twice the model runs of a pass for
// standard errors that moved by 0.6 % at most, on theoph.)
double ModeGradientTolerance(double defaultTolerance) {
  const double wanted = minimiser::RelativeNoise(g.ndigitlagl);
  const double resolved = std::pow(minimiser::RelativeNoise(g.ndigitblup), 2.0 / 3.0);
  return std::fmin(defaultTolerance, std::fmax(wanted, resolved));
}

void Defaults(Settings& st, int mode) {
  int ne = g.leneta;
  dfault(&ne, b.xblup.data(), b.typxblup.data(), &st.fscale, &st.method, &st.iexp, &st.ndigit,
         &st.itnlim, &st.iagflg, &st.iahflg, &st.dlt, &st.gradtl, &st.stepmx, &st.steptl);
  g.methodblup = 1;
  st.ndigit = g.ndigitblup;
  // The Laplacian engine's objective (the sampling engine, which also runs
  // as engine 5, only starts its chains from these modes).
  if (g.idengine == 5 && g.imethod == 5 && mode == 1 && g.iflagfocehess != 1)
    st.gradtl = ModeGradientTolerance(st.gradtl);
}

[[noreturn]] void IllegalSettings(int mode) {
  EngineCannotGoOn({fortfmt::Record().Text("illegal parameter settings in call to estblups"),
                    fortfmt::Record().Text("iLaplace=").Int(mode),
                    fortfmt::Record().Text("lensigma=").Int(g.lensigma),
                    fortfmt::Record().Text("iflagfocehess=").Int(g.iflagfocehess)});
}

// The subject's slice of hwrkblup to and from the minimiser's contiguous
// matrix.
void SliceOut(int s, double* m) {
  const int ne = g.leneta;
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) m[(i - 1) + (j - 1) * ne] = b.hwrkblup(s, i, j);
}
void SliceIn(int s, const double* m) {
  const int ne = g.leneta;
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) b.hwrkblup(s, i, j) = m[(i - 1) + (j - 1) * ne];
}

// Variant A (max step 1, restarts from the last point) or B (max step 0.1,
// restarts where the minimiser left xblup): up to 40 minimisations until two
// values agree within 0.001 or the code is 3 or less. Returns the last code;
// false in *ok when a stop request ended it.
int Minimise(int s, bool variantA, Settings& st, bool* ok) {
  ConditionalWork& w = conditionalwork;
  int ne = g.leneta, itrmcd = 0;
  double fprev = 1e80;
  for (int run = 1; run <= 40; ++run) {
    double stepmx = variantA ? 1.0 : 0.1;
    SliceOut(s, w.hessslice.data());
    umdriverb(&ne, b.xblup.data(), fcnxeta, d1fcnblup, b.typxblup.data(), &st.fscale, &st.ndigit,
              &st.itnlim, &st.iagflg, &st.gradtl, &stepmx, &st.steptl, w.xplsblup.data(),
              &b.fplsblup, w.gradblup.data(), &itrmcd, w.hessslice.data(),
              b.hessiandiagonalblup.data(), b.gradientcurrentiterblup.data(),
              b.newtonstepdirectionblup.data(), b.diagonalscalingmatrixblup.data(),
              b.wrkblup.data(), &g.iflaganagrad);
    SliceIn(s, w.hessslice.data());
    if (stoprequested_()) {
      *ok = false;
      return itrmcd;
    }
    if (std::fabs(b.fplsblup - fprev) <= 0.001 || itrmcd <= 3) break;
    if (variantA)
      for (int k = 0; k < ne; ++k) b.xblup(k + 1) = w.xplsblup[k];
    fprev = b.fplsblup;
  }
  *ok = true;
  return itrmcd;
}

// The end checks' search of a subject's etas from zero, after the search
// from its current etas: a subject whose etas were carried from point to
// point can sit in a local mode far from the one a search from zero (as at
// the start of a fit) finds, and its term of the objective then belongs to
// that mode. The lower of the two modes by the eta objective is kept, with
// its minimiser Hessian and termination code. False on a stop request.
bool AlsoFromZero(int s, bool variantA, Settings& st, int* itrmcd) {
  ConditionalWork& w = conditionalwork;
  const int ne = g.leneta;
  bool startedAtZero = true;
  for (int k = 1; k <= ne; ++k) startedAtZero = startedAtZero && g.etatable(k, s) == 0.0;
  if (startedAtZero) return true;
  const double first = b.fplsblup;
  const int firstcode = *itrmcd;
  for (int k = 0; k < ne; ++k) w.firstmode[k] = w.xplsblup[k];
  SliceOut(s, w.firsthess.data());
  for (int k = 1; k <= ne; ++k) b.xblup(k) = w.xplsblup[k - 1] = 0.0;
  bool ok = true;
  *itrmcd = Minimise(s, variantA, st, &ok);
  if (!ok) return false;
  if (b.fplsblup < first) return true;
  b.fplsblup = first;
  *itrmcd = firstcode;
  for (int k = 0; k < ne; ++k) w.xplsblup[k] = w.firstmode[k];
  SliceIn(s, w.firsthess.data());
  return true;
}

// The change of the subject's eta objective (a minus log-likelihood), at
// first order for a move of each eta by its typical size, above which a
// search that ended without passing its gradient test (code 2 or 3) is taken
// to have stopped short of the mode. Searches that end so at their mode,
// their gradient left by the noise of a tight tolerance (the Laplacian
// objective's), promise 1e-4 at most; a search stuck on the wall of a
// narrow valley, far from its floor, promises tenths to hundreds.
constexpr double kShortOfModeChange = 1e-3;

// Whether the subject's search, ended with code itrmcd at the point and
// gradient in the work arrays, stopped short of its mode. A search warm
// started from etas carried over from an earlier point can sit where the
// subject's objective has since become a narrow valley: every step of the
// line search from a start Hessian of the etas' typical sizes then rises,
// the search ends with code 2 or 3 where it started, and it does so again at
// every later point, so that the subject's etas stay frozen and the fit
// minimises an objective that is not the model's. A search whose value is
// not usable is left as it is: the point is rejected as before (searches
// from zero there end short of their modes too, and a usable value made of
// such ends led a fit from a poor start to a false optimum).
bool ShortOfMode(int itrmcd) {
  if ((itrmcd != 2 && itrmcd != 3) || !(std::fabs(b.fplsblup) < 1e60)) return false;
  ConditionalWork& w = conditionalwork;
  const double change = GradientChange(g.leneta, w.xplsblup.data(), w.gradblup.data(),
                                       b.diagonalscalingmatrixblup.data());
  return change > kShortOfModeChange;
}

// The ODE tolerance of the Laplacian Hessian's integrations. Its second
// differences take steps of a relative 4.6e-4, which suit an objective good
// to ten digits or more; at the run's default tolerances (1e-6) the subject's
// objective has about six, and their noise, divided by the square of the
// step, swamped the Hessian: the Laplacian objective of an ODE model jumped
// by tenths between points a millionth apart, and its minimiser stalled.
constexpr double kHessianOdeTolerance = 1e-9;

// The model objective at eta with the ODEs integrated at the Hessian's
// tolerance.
void TightModelObjective(int* n, double* eta, double* f) {
  struct Cap {
    Cap() {
      double cap = kHessianOdeTolerance;
      setodetolerancecap_(&cap);
    }
    ~Cap() {
      double none = 0.0;
      setodetolerancecap_(&none);
    }
  } cap;
  ConditionalModelObjective(n, eta, f);
}

bool GoodMatrix(const double* a, int count) {
  for (int i = 0; i < count; ++i)
    if (!(std::fabs(a[i]) < 1e60)) return false;
  return true;
}

// Second differences of the model's objective about the mode, at the
// Hessian's ODE tolerance (the value at the mode too, so that every
// difference is taken between integrations of one precision); where an
// integration fails at that tolerance, at the run's own.
void LaplacianHessian() {
  ConditionalWork& w = conditionalwork;
  int n = g.leneta;
  double* hfd = w.hessfd.data();
  double f0 = 0;
  TightModelObjective(&n, w.xplsblup.data(), &f0);
  if (stoprequested_()) return;
  MinObjective fcn = TightModelObjective;
  if (!(std::fabs(f0) < 1e60)) {
    fcn = ConditionalModelObjective;
    f0 = b.fplsblup;
  }
  for (int i = 0; i < n * n; ++i) hfd[i] = 0.0;
  dd2fd(&n, w.xplsblup.data(), fcn, &f0, hfd, b.typxblup.data(), w.stepsz.data(), w.anbr.data());
  if (stoprequested_() || fcn == ConditionalModelObjective || GoodMatrix(hfd, n * n)) return;
  for (int i = 0; i < n * n; ++i) hfd[i] = 0.0;
  dd2fd(&n, w.xplsblup.data(), ConditionalModelObjective, &b.fplsblup, hfd, b.typxblup.data(),
        w.stepsz.data(), w.anbr.data());
}

// Eta Hessian at the mode into the leading block of h: second differences of
// the model's objective, or the linearisation's Gauss-Newton matrix.
void Hessian(int s, int mode) {
  ConditionalWork& w = conditionalwork;
  const int ne = g.leneta;
  if (mode == 1 && g.iflagfocehess != 1) {
    LaplacianHessian();
    const double* hfd = w.hessfd.data();
    for (int j = 1; j <= ne; ++j)
      for (int i = 1; i <= ne; ++i) g.h(i, j) = hfd[(i - 1) + (j - 1) * ne];
    return;
  }
  int zero = 0;
  modlinz(&zero, &zero);
  const int i0 = g.newsub(s), i1 = g.newsub(s + 1);
  for (int l = 1; l <= ne; ++l) {
    for (int k = 1; k <= ne; ++k) {
      double sum = 0;
      for (int i = i0; i < i1; ++i) sum += g.modeljacob(k, i) * g.modeljacob(l, i) * g.wtresidual(i);
      g.focehess(k, l) = g.omegainv(k, l) + sum;
      g.h(k, l) = g.focehess(k, l);
    }
  }
}

// Adaptive quadrature of the subject (Laplacian engine, mode 1), scaled by
// the Hessian in focehess (which it overwrites); the subject's minus log
// marginal likelihood.
double Quadrature(int s) {
  const int ne = g.leneta;
  for (int k = 1; k <= ne; ++k) g.eta(k) = g.etatable(k, s);
  seteta_(g.eta.data());
  int ld = ne, n = ne, order = g.norderagq;
  double q = 0;
  agqintjoint(&b.fplsblup, g.eta.data(), g.focehess.data(), &ld, &n, &order, &q);
  return q;
}

// Cholesky factor of the Hessian in h; when it fails, the minimiser's own
// factor of the subject stands in for it.
void Factor(int s) {
  int ne = g.leneta, ld = g.hessiandimension, info = 0;
  char lower = 'L';
  dpotrf_(&lower, &ne, g.h.data(), &ld, &info, 1);
  if (info == 0) return;
  fortfmt::Record().Text("cholesky H factor failed with info=").Int(info).Text(" isubject=").Int(s)
      .Write(stdout);
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) g.h(i, j) = b.hwrkblup(s, i, j);
}

// The standard deviations of subject s's etas into etasdtable from the lower
// Cholesky factor of its eta Hessian in a (leading dimension ld), which
// becomes the lower triangle of the inverse; the whole inverse into slice
// (ne x ne) when one is given.
void InvertFactor(int s, double* a, int ld, double* slice) {
  int ne = g.leneta, info = 0;
  char lower = 'L';
  dpotri_(&lower, &ne, a, &ld, &info, 1);
  for (int j = 1; j <= ne; ++j) {
    if (slice)
      for (int i = 1; i <= ne; ++i)
        slice[(i - 1) + (j - 1) * ne] = i >= j ? a[(i - 1) + (j - 1) * ld] : a[(j - 1) + (i - 1) * ld];
    g.etasdtable(j, s) = std::sqrt(a[(j - 1) + (j - 1) * ld]);
  }
}

// Standard errors and inverse Hessian of the subject's etas from the factor.
void InverseHessian(int s) {
  ConditionalWork& w = conditionalwork;
  const int ne = g.leneta;
  InvertFactor(s, g.h.data(), g.hessiandimension,
               w.etainvhessaccbysub.data() + static_cast<std::size_t>(s - 1) * ne * ne);
}

// Whether every evaluation keeps its subjects' eta standard deviations: the
// Laplacian engine's fit (method 5; the sampling engines also run as engine
// 5), whose best-vector store then holds those of its best point with its
// etas (saveetatable). A fit that a stop request ends reports that point
// with them (heldetadeviations), without the final eta pass, which would
// form every subject's Hessian again at the same modes (with four random
// effects some twenty model runs a subject for the Laplace approximation,
// six for FOCE-ELS); an unstopped fit's final pass overwrites them.
bool KeepsDeviations() { return g.idengine == 5 && g.imethod == 5; }

// The subject's eta standard deviations from the factor in h, which stays as
// it is: a copy is inverted.
void KeepDeviations(int s) {
  ConditionalWork& w = conditionalwork;
  const int ne = g.leneta;
  for (int j = 1; j <= ne; ++j)
    for (int i = j; i <= ne; ++i) w.hinv[(i - 1) + (j - 1) * ne] = g.h(i, j);
  InvertFactor(s, w.hinv.data(), ne, nullptr);
}

}  // namespace

bool EstimateSubjectBlups(int s, EstBlupsCall& call) {
  ConditionalWork& w = conditionalwork;
  const int ne = g.leneta;
  const int mode = call.mode;
  g.izub = s;
  forgetsubjectfailure(s);
  int isub = s - 1;
  setisub_(&isub);
  Settings st;
  Defaults(st, mode);
  for (int k = 1; k <= ne; ++k) {
    b.typxblup(k) = g.stddeveta(k);
    b.xblup(k) = g.etatable(k, s);
    w.xplsblup[k - 1] = b.xblup(k);
  }
  int itrmcd = 1, n = ne;
  if (g.iflaginvhblup == 1 && (g.idengine == 3 || g.idengine == 5)) {
    fcnxeta(&n, b.xblup.data(), &b.fplsblup);
    if (stoprequested_()) return false;
  } else if (mode == -1) {
    for (int k = 1; k <= ne; ++k) b.xblup(k) = w.xplsblup[k - 1] = 0.0;
    fcnxeta(&n, b.xblup.data(), &b.fplsblup);
    if (stoprequested_()) return false;
  } else if (mode == 0 || mode == 1 || (g.iflagfocehess == 1 && g.lensigma > 0)) {
    const bool variantA = mode == 0 || (g.iflagfocehess == 1 && g.lensigma > 0);
    bool ok = true;
    itrmcd = Minimise(s, variantA, st, &ok);
    if (!ok) return false;
    if (b.freshsearch == 1 && !AlsoFromZero(s, variantA, st, &itrmcd)) return false;
    // Where the search from the current etas stopped short of the mode, a
    // search from zero, as at the start of the fit, may reach it.
    if (b.freshsearch != 1 && ShortOfMode(itrmcd) && !AlsoFromZero(s, variantA, st, &itrmcd))
      return false;
  } else {
    IllegalSettings(mode);
  }
  if (itrmcd == 1) ++call.count1;
  for (int k = 1; k <= ne; ++k) g.etatable(k, s) = w.xplsblup[k - 1];
  if (b.fplsblup == kRejectedPoint) {
    // The subject's model cannot be evaluated at its etas (at the start of
    // its minimisation, or at the one point evaluated): there is no mode to
    // expand about. Its value is rejected, which makes the population total
    // unusable on every process: a rejected trial point for the caller, or
    // the end of the run at the estimates.
    g.blupllsub(s) = kRejectedPoint;
    return true;
  }

  Hessian(s, mode);
  if (stoprequested_()) return false;
  double q = 0;
  const bool quadrature = g.idengine == 5 && mode == 1 && g.norderagq > 1;
  if (g.idengine == 5 && mode == 1) {
    for (int l = 1; l <= ne; ++l)
      for (int k = 1; k <= ne; ++k) g.focehess(k, l) = g.h(k, l);
    if (quadrature) q = Quadrature(s);
  }
  Factor(s);
  if (quadrature) {
    g.blupllsub(s) = q;
  } else {
    double sumlog = 0;
    for (int k = 1; k <= ne; ++k) sumlog += std::log(g.h(k, k));
    g.blupllsub(s) = b.fplsblup + sumlog - call.c0;
  }
  if (g.izudod == 1) {
    int m = 1;
    for (int j = 1; j <= ne; ++j)
      for (int i = j; i <= ne; ++i) g.cholsub(m++, s) = g.h(i, j);
  }
  double scratch = 0;
  if (allowgaussianfit_() == 1)
    fcnxeta(&n, w.xplsblup.data(), &scratch);
  else
    ConditionalModelObjective(&n, w.xplsblup.data(), &scratch);
  if (stoprequested_()) return false;
  if (g.iflaginvhblup == 1 || b.withsd == 1)
    InverseHessian(s);
  else if (KeepsDeviations())
    KeepDeviations(s);
  return true;
}
