// The simulation half of one iteration of the stochastic approximation EM
// engine: sweeps of the three kernels over every subject's chain, with the
// statistics the M step needs (per-subject mean states, the pooled mean and
// covariance of all states visited, the mean squared standardised residual
// of each error term).
#include <cmath>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "ode/FortranFormat.h"

SaemEngineVariables saemenginevariables;

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// Subject s's current chain state and objective at the current parameters.
void Evaluate(int s, double* x, double* f) {
  g.izub = s;
  int isub = s - 1;
  setisub_(&isub);
  seteta_(x);
  *f = SaemObjective(x);
}

}  // namespace

bool SaemStopRequested() {
  int local = stopfileexists_();
  checkforstop(&local);
  return saveearlyvars.globalstop != 0;
}

void burn(int* nsweep, int* nmh, double* rate3, double* rate4, double* eta_mean2,
          double* samplemcmc2, double* scaleburn3, double* scaleburn4, int* iaccmcmc3,
          int* iaccmcmc4, int* ntrymcmc3, int* ntrymcmc4, double* xmusubnewall) {
  const int n = g.leneta, ns = g.nsub;
  std::vector<double> etabar(n, 0.0), etaomega(static_cast<std::size_t>(n) * n, 0.0);
  int iaccept1 = 0, ntry1 = 0, iaccept3 = 0, ntry3 = 0, iaccept4 = 0, ntry4 = 0;
  for (int j = 2; j <= n; ++j)
    for (int i = 1; i < j; ++i) g.omegalchol(i, j) = 0;
  for (long long k = 0; k < static_cast<long long>(n) * ns; ++k) eta_mean2[k] = 0;
  auto column = [&](int s) { return samplemcmc2 + static_cast<long long>(s - 1) * n; };
  for (int s = 1; s <= ns; ++s) Evaluate(s, column(s), &g.blupllsub(s));
  long long m = 0;
  double ztotal = 0, zsweep = 0;
  SaemResidualTerms& terms = saemenginevariables.terms;
  SaemClearResidualTerms(terms);
  for (int k = 1; k <= *nsweep; ++k) {
    for (int i = 0; i < n; ++i) xmusubnewall[i] = 0;
    for (int s = 1; s <= ns; ++s) {
      g.izub = s;
      int isub = s - 1;
      setisub_(&isub);
      double* x = column(s);
      double* f = &g.blupllsub(s);
      getsamp1(x, f, nmh, &ntry1, &iaccept1);
      getsamp3(x, f, nmh, &ntry3, &iaccept3, scaleburn3, iaccmcmc3, ntrymcmc3);
      getsamp4(x, f, nmh, &ntry4, &iaccept4, scaleburn4, iaccmcmc4, ntrymcmc4);
      double w = 1.0 / static_cast<double>(m + s);
      int ld = n, nn = n;
      incomega(x, &nn, &w, etaomega.data(), &ld, etabar.data());
      double* mean = eta_mean2 + static_cast<long long>(s - 1) * n;
      for (int i = 0; i < n; ++i) mean[i] = (1.0 - 1.0 / k) * mean[i] + (1.0 / k) * x[i];
    }
    m += ns;
    // The model's omega structure: the elements outside it 0. A frozen
    // element keeps the chains' covariance, which the M step's maximum with
    // it held needs.
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) etaomega[(i - 1) + (j - 1) * n] *= std::fabs(g.omegamask(i, j));
    zsweep = 0;
    for (int s = 1; s <= ns; ++s) {
      double scratch = 0;
      Evaluate(s, column(s), &scratch);
      zsweep += g.zscoresub;
      if (std::isfinite(scratch)) SaemAddSubjectResiduals(terms);
    }
    ztotal += zsweep;
    // A stop request ends the sweeps at once; the caller drops the
    // iteration (its statistics cover only part of its sweeps).
    if (SaemStopRequested()) return;
  }
  const long long count = static_cast<long long>(*nsweep) * g.nobstotal;
  const double zave = count > 0 ? ztotal / static_cast<double>(count) : 1.0;
  // The main term's factor from its own observations: with one error term,
  // the mean over every observation.
  saemenginevariables.zsummer = terms.active ? SaemTermFactor(terms, terms.mainSlot) : zave;
  SaemConsole(Record().Text("zscoresum=").Real(zsweep).Real(zave).Real(ztotal));
  SaemConsole(SaemValues("etabarburn=", etabar.data(), n));
  SaemConsole(Record().Text("sigmasq=").Real(g.sigmasq).Real(std::sqrt(g.sigmasq)));
  SaemConsole(SaemValues("statsubtheta=", g.theta.data(), getntheta_()));
  SaemConsole(Record());
  for (int i = 1; i <= n; ++i) {
    xmusubnewall[i - 1] = etabar[i - 1];
    for (int j = 1; j <= n; ++j) g.omegasubnew(j, i) = etaomega[(j - 1) + (i - 1) * n];
  }
  *rate3 = ntry3 > 0 ? static_cast<double>(iaccept3 / ntry3) : 0.0;
  *rate4 = ntry4 > 0 ? static_cast<double>(iaccept4 / ntry4) : 0.0;
  SaemConsole(Record().Text("ntry3,ntry4=").Int(ntry3).Int(ntry4));
}
