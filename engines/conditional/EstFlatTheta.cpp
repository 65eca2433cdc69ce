// The fixed effects moved with every subject's random effects held at the
// eta table: quasi-Newton minimisation of minus the log-likelihood of the
// data given those random effects, a population sum dealt out over the
// processes by subject.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "engine/MinimiserStall.h"
#include "engine/OmegaHelpers.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engine/TypicalSizes.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;

// Per-subject values of one evaluation and the bounded copy of the
// minimiser's point, kept between calls.
std::vector<double> subjectvalues, boundedtheta, unboundedtheta, evalcopy;

// A minimisation that a stop request ended left the last point it reached
// in xpls (bounded thetas).
bool stoppedPoint = false;

void Grow(std::vector<double>& v, int n) {
  if (v.size() < static_cast<std::size_t>(n) + 1) v.resize(n + 1);
}

// Minus the log-likelihood of subject i's observations given its random
// effects (the joint objective with the random effects' density added back).
double SubjectValue(int i, double c0, bool* stopped) {
  GlobalVariables& g = global_variables;
  g.izub = i;
  int isub = i - 1;
  setisub_(&isub);
  g.nobs = g.newsub(i + 1) - g.newsub(i);
  double* eta = g.iusemhsample == 1 ? g.eta.data() : &g.etatable(1, i);
  if (g.iusemhsample != 1)
    for (int k = 1; k <= g.leneta; ++k) g.eta(k) = eta[k - 1];
  seteta_(g.eta.data());
  int ne = g.leneta;
  double s = 0;
  if (g.idengine > 2)
    fcnxeta(&ne, g.eta.data(), &s);
  else if (!TrialModelRun(i, [&] { fcneta_(&ne, g.eta.data(), &s); }))
    s = kRejectedPoint;  // the thetas are a rejected trial point
  if (stoprequested_()) {
    *stopped = true;
    return 0;
  }
  double p = c0;
  if (g.idengine != 6 && ne > 0) {
    int ld = ne;
    double logdet = 0;
    logfnorm(&ne, g.eta.data(), g.omegalchol.data(), &ld, &p, &logdet);
  }
  return s + p;
}

// Step 2 of the minimiser: theta back from the minimiser's coordinates into
// theta and the model.
void ThetaFromResult(int n) {
  GlobalVariables& g = global_variables;
  for (int i = 1; i <= n; ++i) g.theta(i) = g.xpls(i);
  settheta_(g.theta.data());
}

struct FlatSettings {
  int method = 1, iexp = 0, ndigit = 0, itnlimit = 0, iagflg = 0, iahflg = 0, itrmcd = 0;
  double fscale = 1, dlt = 0, gradtol = 0, stepmax = 0, steptol = 0;
};

void Minimise(int n, FlatSettings& s, double* typx, double* fpls) {
  GlobalVariables& g = global_variables;
  int nn = n, flag = 0, ianalytic = 0;
  // The objective combines all processes.
  minimiser::CollectiveObjectiveScope collective;
  Grow(unboundedtheta, g.ntheta);
  for (int i = 0; i < g.ntheta; ++i) unboundedtheta[i] = g.theta(i + 1);
  boundmap(&nn, g.theta.data(), unboundedtheta.data());
  umdriverb(&nn, unboundedtheta.data(), fcnythetampi, d1fcn, typx, &s.fscale, &s.ndigit,
            &s.itnlimit, &flag, &s.gradtol, &s.stepmax, &s.steptol, g.xpls.data(), fpls,
            g.gpls.data(), &s.itrmcd, g.h.data(), g.hessiandiagonal.data(),
            g.gradientcurrentiter.data(), g.newtonstepdirection.data(),
            g.diagonalscalingmatrix.data(), g.wrk.data(), &ianalytic);
  const double* scaling = g.diagonalscalingmatrix.data();
  NoteMinimiserEnd(s.itrmcd, GradientChange(nn, g.xpls.data(), g.gpls.data(), scaling), s.gradtol,
                   LargestGradientEntry(nn, g.xpls.data(), g.gpls.data(), scaling));
}

void MapBack(int n) {
  GlobalVariables& g = global_variables;
  int nn = n;
  Grow(boundedtheta, g.ntheta);
  boundmapinv(&nn, boundedtheta.data(), g.xpls.data());
  for (int i = 1; i <= n; ++i) g.xpls(i) = boundedtheta[i - 1];
}

void PrintResult(int n, int itrmcd, int iters, double fpls) {
  GlobalVariables& g = global_variables;
  if (myid != 0) return;
  Record().Text("estflattheta ITRMCD=").Int(itrmcd).Text(" iters=").Int(iters).Write(stdout);
  Record r1, r2;
  r1.Text("xpls_eflat=");
  r2.Text("gpls_eflat=");
  for (int i = 1; i <= n; ++i) {
    r1.Real(g.xpls(i));
    r2.Real(g.gpls(i));
  }
  r1.Write(stdout);
  r2.Write(stdout);
  Record().Text("fpls_eflat=").Real(fpls).Write(stdout);
  std::fflush(stdout);
}

}  // namespace

void fcnthetampi(int* /*n*/, double* x, double* f) {
  GlobalVariables& g = global_variables;
  const double c0 = -g.leneta * HALF_LN_2PI;
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = x[i - 1];
  settheta_(x);
  g.sigmalchol = g.theta(g.ntheta);
  setmainstdev_(&g.sigmalchol);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  const int ns = g.nsub;
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  Grow(subjectvalues, ns);
  for (int i = 0; i < ns; ++i) subjectvalues[i] = 0.0;
  bool stopped = false;
  for (int i = 1; i <= ns && !stopped; ++i) {
    if (i % procs != myid || g.newsub(i + 1) - g.newsub(i) <= 0) continue;
    const double v = SubjectValue(i, c0, &stopped);
    if (!stopped) subjectvalues[i - 1] = v;
  }
  int local = stopped ? 1 : 0;
  int count = ns;
  checkforstopsum(&local, subjectvalues.data(), &count);
  *f = 0;
  if (saveearlyvars.globalstop != 0) return;
  kahansum(subjectvalues.data(), &count, f);
}

void fcnythetampi(int* n, double* y, double* f) {
  GlobalVariables& g = global_variables;
  Grow(boundedtheta, g.ntheta);
  for (int i = 0; i < g.ntheta; ++i) boundedtheta[i] = g.theta(i + 1);
  boundmapinv(n, boundedtheta.data(), y);
  Grow(evalcopy, g.ntheta);
  for (int i = 0; i < g.ntheta; ++i) evalcopy[i] = boundedtheta[i];
  fcnthetampi(n, evalcopy.data(), f);
}

void estflattheta(double* fpls) {
  GlobalVariables& g = global_variables;
  settheta_(g.theta.data());
  const int countgrad = g.icountgrad, bluphess = g.ibluphess;
  g.ibluphess = 0;
  FlatSettings s;
  int nt = g.ntheta;
  dfault(&nt, g.theta.data(), g.typx.data(), &s.fscale, &s.method, &s.iexp, &s.ndigit,
         &s.itnlimit, &s.iagflg, &s.iahflg, &s.dlt, &s.gradtol, &s.stepmax, &s.steptol);
  s.method = 1;
  s.ndigit = g.ndigitblup;
  // A theta near 0 takes the floor of TypicalSizes.h as its scale, not its
  // magnitude.
  for (int i = 1; i <= nt; ++i) g.typx(i) = ThetaTypicalSize(i, g.theta(i));
  if (allowgaussianfit_() == 1 && g.idengine <= 2) {
    // The residual standard deviation (the last theta) is held.
    g.sigmasq = g.sigmasqml;
    g.sigmalchol = std::sqrt(g.sigmasqml);
    g.theta(nt) = g.sigmalchol;
    const int n = nt - 1;
    Minimise(n, s, g.typx.data(), fpls);
    g.itrmcdcommon = s.itrmcd;
    MapBack(n);
    g.sigmalchol = std::sqrt(g.sigmasq);
    g.theta(nt) = g.xpls(nt) = g.sigmalchol;
    ThetaFromResult(n);
    g.ibluphess = bluphess;
    return;
  }
  std::vector<double> typx(nt + 1, 1.0);
  for (int i = 1; i <= nt; ++i) typx[i - 1] = g.ibtype(i) != 0 ? 1.0001 : g.typx(i);
  stoppedPoint = false;
  Minimise(nt, s, typx.data(), fpls);
  if (saveearlyvars.globalstop != 0) {
    stoppedPoint = s.itrmcd == 6;
    if (stoppedPoint) MapBack(nt);
    g.ibluphess = bluphess;
    return;
  }
  // The minimiser's matrix is nt x nt, column by column.
  const double* h = g.h.data();
  for (int j = 1; j <= nt; ++j)
    for (int i = 1; i <= nt; ++i) g.flathess(i, j) = j <= i ? h[(i - 1) + (j - 1) * nt] : 0.0;
  g.itrmcdcommon = s.itrmcd;
  const int iters = g.icountgrad - countgrad;
  g.icountgrad = countgrad;
  MapBack(nt);
  PrintResult(nt, s.itrmcd, iters, *fpls);
  if (allowgaussianfit_() == 1) g.xpls(nt) = std::fabs(g.xpls(nt));
  ThetaFromResult(nt);
  g.ibluphess = bluphess;
}

bool StoppedFlatThetaPoint() { return stoppedPoint; }
