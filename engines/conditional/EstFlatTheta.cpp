// The optimiser of the fixed effects with every subject's random effects held
// at the eta table (or at the sampler's eta): a quasi-Newton minimisation of
// the conditional -LL of the data, summed over the subjects dealt out across
// the processes.
#include <cmath>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/EngineMpi.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "ode/FortranFormat.h"

namespace {

constexpr double kHalfLog2Pi = 0.9189385332046727;

struct MinimiserSettings {
  double fscale = 1, dlt = -1, gradtl = 0, stepmx = 0, steptl = 0;
  int method = 1, iexp = 1, ndigit = -1, itnlim = 150, iagflg = 1, iahflg = 0;
};

MinimiserSettings FlatSettings(int n) {
  GlobalVariables& g = global_variables;
  MinimiserSettings st;
  dfault(&n, g.theta.data(), g.typx.data(), &st.fscale, &st.method, &st.iexp, &st.ndigit,
         &st.itnlim, &st.iagflg, &st.iahflg, &st.dlt, &st.gradtl, &st.stepmx, &st.steptl);
  st.method = 1;
  st.ndigit = g.ndigitblup;
  return st;
}

// Runs the sub-problem minimiser over the first n thetas, in place in
// unconstrained coordinates: xpls receives the optimum (unconstrained).
void MinimiseFlat(int n, MinimiserSettings& st, double* typx, double* fpls) {
  GlobalVariables& g = global_variables;
  std::vector<double> y((std::size_t)n);
  boundmap(&n, g.theta.data(), y.data());
  int itrmcd = 0, analytic = 0;
  umdriverb(&n, y.data(), fcnythetampi, d1fcn, typx, &st.fscale, &st.ndigit, &st.itnlim,
            &st.iagflg, &st.gradtl, &st.stepmx, &st.steptl, g.xpls.data(), fpls,
            g.gpls.data(), &itrmcd, g.h.data(), g.hessiandiagonal.data(),
            g.gradientcurrentiter.data(), g.newtonstepdirection.data(),
            g.diagonalscalingmatrix.data(), g.wrk.data(), &analytic);
  g.itrmcdcommon = itrmcd;
}

void PrintFlatResult(int n, int iters, double fpls) {
  GlobalVariables& g = global_variables;
  if (myid != 0) return;
  fortfmt::Record().Text("estflattheta ITRMCD=").Int(g.itrmcdcommon).Text(" iters=").Int(iters)
      .Write(stdout);
  fortfmt::Record r1, r2;
  r1.Text("xpls_eflat=");
  r2.Text("gpls_eflat=");
  for (int i = 1; i <= n; ++i) {
    r1.Real(g.xpls(i));
    r2.Real(g.gpls(i));
  }
  r1.Write(stdout);
  r2.Write(stdout);
  fortfmt::Record().Text("fpls_eflat=").Real(fpls).Write(stdout);
  std::fflush(stdout);
}

}  // namespace

void estflattheta(double* fpls) {
  GlobalVariables& g = global_variables;
  settheta_(g.theta.data());
  const int savedGrad = g.icountgrad, savedBlupHess = g.ibluphess;
  g.ibluphess = 0;
  MinimiserSettings st = FlatSettings(g.ntheta);
  for (int i = 1; i <= g.ntheta; ++i) g.typx(i) = g.theta(i) != 0 ? std::fabs(g.theta(i)) : 1.0;
  const bool gaussian = allowgaussianfit_() == 1;

  if (gaussian && g.idengine <= 2) {
    // The residual deviation is held at its value from the start of the run.
    g.sigmasq = g.sigmasqml;
    g.sigmalchol = std::sqrt(g.sigmasqml);
    g.theta(g.ntheta) = g.sigmalchol;
    int n = g.ntheta - 1;
    MinimiseFlat(n, st, g.typx.data(), fpls);
    boundmapinv(&n, g.xpls.data(), g.xpls.data());
    g.sigmalchol = std::sqrt(g.sigmasq);
    g.theta(g.ntheta) = g.xpls(g.ntheta) = g.sigmalchol;
    for (int i = 1; i <= n; ++i) g.theta(i) = g.xpls(i);
    settheta_(g.theta.data());
    g.ibluphess = savedBlupHess;
    return;
  }

  int n = g.ntheta;
  std::vector<double> typx((std::size_t)n);
  for (int i = 1; i <= n; ++i) typx[i - 1] = g.ibtype(i) != 0 ? 1.0001 : g.typx(i);
  MinimiseFlat(n, st, typx.data(), fpls);
  if (saveearlyvars.globalstop) return;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) g.flathess(i, j) = i >= j ? g.h(i, j) : 0.0;
  const int iters = g.icountgrad - savedGrad;
  g.icountgrad = savedGrad;
  boundmapinv(&n, g.xpls.data(), g.xpls.data());
  PrintFlatResult(n, iters, *fpls);
  if (gaussian) g.xpls(g.ntheta) = std::fabs(g.xpls(g.ntheta));
  for (int i = 1; i <= n; ++i) g.theta(i) = g.xpls(i);
  settheta_(g.theta.data());
  g.ibluphess = savedBlupHess;
}

void fcnythetampi(int* n, double* y, double* f) {
  GlobalVariables& g = global_variables;
  std::vector<double> x(g.theta.data(), g.theta.data() + g.ntheta);
  std::vector<double> mapped((std::size_t)*n);
  boundmapinv(n, mapped.data(), y);
  for (int i = 0; i < *n; ++i) x[(std::size_t)i] = mapped[(std::size_t)i];
  fcnthetampi(n, x.data(), f);
}

void fcnthetampi(int* /*n*/, double* x, double* f) {
  GlobalVariables& g = global_variables;
  const double c0 = -g.leneta * kHalfLog2Pi;
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = x[i - 1];
  settheta_(x);
  g.sigmalchol = g.theta(g.ntheta);
  setmainstdev_(&g.sigmalchol);
  g.sigmasq = g.sigmalchol * g.sigmalchol;

  std::vector<double> v((std::size_t)g.nsub, 0.0);
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  int localstop = 0;
  for (int i = 1; i <= g.nsub; ++i) {
    if (i % procs != myid || g.newsub(i + 1) - g.newsub(i) <= 0) continue;
    g.izub = i;
    int i0 = i - 1;
    setisub_(&i0);
    double* etas = g.iusemhsample == 1 || g.leneta == 0 ? g.eta.data() : &g.etatable(1, i);
    if (g.leneta > 0) seteta_(etas);
    int ne = g.leneta;
    double s = 0;
    if (g.idengine > 2)
      fcnxeta(&ne, etas, &s);
    else
      fcneta_(&ne, etas, &s);
    if (stoprequested_()) {
      localstop = 1;
      break;
    }
    double p = c0;
    if (g.idengine != 6) {
      double logdet = 0;
      int ld = g.leneta;
      logfnorm(&ne, etas, g.omegalchol.data(), &ld, &p, &logdet);
    }
    v[(std::size_t)i - 1] = s + p;
  }
  checkforstop(&localstop);
  *f = 0;
  if (saveearlyvars.globalstop) return;
  int ns = g.nsub;
  globalvec(v.data(), &ns);
  kahansum(v.data(), &ns, f);
}
