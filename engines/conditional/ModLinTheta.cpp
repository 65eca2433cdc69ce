// The Jacobian of one subject's predictions by the structural thetas, by
// central differences with every random effect at zero, and the subject's
// variance factors from the unperturbed run.
#include <cmath>
#include <vector>

#include "engine/EngineGroups.h"
#include "engines/conditional/NaivePooledRun.h"

std::vector<int> vinfobscount;

namespace {

GlobalVariables& g = global_variables;

// Work arrays of the prediction runs, sized once for the largest subject.
struct PredWork {
  std::vector<double> x, tdose, pred, obs, vf, forw, back, thetaforw, thetaback, eta;
  std::vector<int> wdose, wreset, wobs;
  void Size() {
    const std::size_t n = (std::size_t)(g.nobsmax > 0 ? g.nobsmax : 1);
    for (auto* v : {&x, &tdose, &pred, &obs, &vf, &forw, &back})
      if (v->size() < n) v->assign(n, 0.0);
    for (auto* v : {&wdose, &wreset, &wobs})
      if (v->size() < n) v->assign(n, 0);
    thetaforw.assign((std::size_t)g.ntheta, 0.0);
    thetaback.assign((std::size_t)g.ntheta, 0.0);
    eta.assign((std::size_t)(g.leneta > 0 ? g.leneta : 1), 0.0);
  }
};
PredWork work;

// Runs the current subject at the thetas th; predictions into out.
int Predict(double* th, double* out) {
  settheta_(th);
  g.sigmalchol = th[g.ntheta - 1];
  setmainstdev_(&g.sigmalchol);
  g.nobs = 0;
  getpred_(work.x.data(), work.tdose.data(), work.wdose.data(), work.wreset.data(), out,
           work.obs.data(), work.vf.data(), work.wobs.data(), &g.nobs);
  return g.nobs;
}

}  // namespace

void modlintheta(int* isub) {
  if (allowgaussianfit_() != 1) return;
  work.Size();
  int i0 = *isub - 1;
  setisub_(&i0);
  if (g.leneta > 0) seteta_(work.eta.data());
  const int k0 = g.newsub(*isub);
  const int n = Predict(g.theta.data(), work.pred.data());
  for (int j = 0; j < n; ++j) {
    g.varfun(k0 + j) = work.vf[(std::size_t)j];
    const int w = work.wobs[(std::size_t)j];
    if (w >= 0 && w < (int)vinfobscount.size()) ++vinfobscount[(std::size_t)w];
  }
  for (int i = 1; i <= g.ntheta - 1; ++i) {
    const double t = g.theta(i);
    const double d = std::fabs(t) > 0.01 ? 0.001 * std::fabs(t) : 1e-5;
    for (int k = 0; k < g.ntheta; ++k) work.thetaforw[(std::size_t)k] = work.thetaback[(std::size_t)k] = g.theta(k + 1);
    work.thetaforw[(std::size_t)i - 1] = t + d;
    work.thetaback[(std::size_t)i - 1] = t - d;
    const int nf = Predict(work.thetaforw.data(), work.forw.data());
    const int nb = Predict(work.thetaback.data(), work.back.data());
    const int m = nf < nb ? nf : nb;
    for (int j = 0; j < m && j < g.nobsmax; ++j)
      g.modeljacob(i, k0 + j) = (work.forw[(std::size_t)j] - work.back[(std::size_t)j]) * 0.5 / d;
  }
  settheta_(g.theta.data());
  g.sigmalchol = g.theta(g.ntheta);
  setmainstdev_(&g.sigmalchol);
}
