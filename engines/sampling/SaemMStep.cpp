// The M step of the stochastic approximation EM engine after each sweep
// call: omega from the pooled chain covariance (with frozen elements, the
// maximum with them held), the mu-referenced thetas by the regression of the
// subjects' mean chain states on their C matrices (the chains shifted by the
// same change of each subject's typical values), each error term's variance
// rescaled by the mean squared standardised residual of its own
// observations; the running averages over the iterations, and their hand-off
// as the estimates.
#include <cmath>
#include <cstdio>

#include "engine/EngineRoutines.h"
#include "engine/FrozenOmega.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// The chains keep the subjects' individual parameters: each moves by minus
// the change of its typical values.
void ShiftChains(SaemRun& r) {
  const int n = g.leneta;
  for (int s = 1; s <= g.nsub; ++s) {
    predetamu(&s, r.atb.data(), &r.nbaseeta, &r.nextraeta, &r.nbasetheta, r.muetamap.data());
    double* x = r.samplemcmc2.data() + static_cast<long long>(s - 1) * n;
    for (int i = 1; i <= n; ++i) x[i - 1] -= g.xmusub(i);
  }
}

// Omega from the chains' pooled covariance (omegasubnew), which maximises
// the expected complete-data likelihood; with frozen elements, the maximum
// with them held instead, from the previous omega. omegasubnew takes it too,
// for the average over the iterations.
void NewOmega() {
  const int n = g.leneta;
  if (omegahasfrozen()) {
    frozenomegamaximum(g.omegasubnew.data(), nullptr, g.omega.data());
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) g.omegasubnew(i, j) = g.omega(i, j);
    return;
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) g.omega(i, j) = g.omegasubnew(i, j);
}

void MoveThetas(const SaemRun& r) {
  for (int m = 1; m <= r.nbasetheta; ++m) {
    const int j = r.iseqtheta[m - 1];
    if (j < 1 || j > g.ntheta) continue;
    // The regression kept the step within the theta's bounds; the clamp
    // only takes off the rounding of the step.
    const double moved = r.ibaccolislog[m - 1] != 0 ? g.theta(j) * std::exp(r.atb[m - 1])
                                                    : g.theta(j) + r.atb[m - 1];
    g.theta(j) = thetawithinbounds(j, moved);
  }
}

}  // namespace

void SaemMStep(SaemRun& r, int k) {
  const int n = g.leneta, nt = getntheta_();
  NewOmega();
  updatedecomp();
  for (int j = 0; j < g.ntheta; ++j) r.atb[j] = 0;
  int nparam = g.ntheta + n;
  lrtheta(&nparam, r.atb.data(), r.eta_mean2.data(), r.maxiter, r.ibaccolislog.data(),
          &r.nbaseeta, &r.nextraeta, &r.nbasetheta, r.muetamap.data());
  SaemConsole(SaemValues("atbnew=", r.atb.data(), nt));
  SaemConsole(SaemValues("xmusubnewall=", r.xmusubnewall.data(), n));
  ShiftChains(r);
  SaemConsole(SaemValues("theta before update", g.theta.data(), nt));
  MoveThetas(r);
  g.iusemhsample = 1;
  settheta_(g.theta.data());
  if (std::FILE* out = SaemNumberedFile(98)) SaemValues("", g.theta.data(), nt).Write(out);
  SaemConsole(SaemValues("theta after update", g.theta.data(), nt));
  const double a = 1.0 / k;
  SaemUpdateResidualTerms(saemenginevariables.terms, saemenginevariables.zsummer);
  for (int j = 1; j <= nt; ++j) r.thetasave[j - 1] = (1 - a) * r.thetasave[j - 1] + a * g.theta(j);
  std::FILE* out99 = SaemNumberedFile(99);
  for (int i = 1; i <= n; ++i) {
    if (out99) {
      Record rec;
      for (int j = 1; j <= n; ++j) rec.Real(g.omega(i, j));
      rec.Write(out99);
    }
    for (int j = 1; j <= n; ++j) {
      double& save = r.omegasave[(i - 1) + (j - 1) * n];
      save = (1 - a) * save + a * g.omegasubnew(i, j);
    }
  }
}

void SaemHandOff(SaemRun& r) {
  const int n = g.leneta, nt = getntheta_();
  SaemConsole(SaemValues("theta_ave=", r.thetasave.data(), nt));
  for (int j = 1; j <= nt; ++j) g.theta(j) = r.thetasave[j - 1];
  SaemConsole(Record().Text("ave omega="));
  for (int i = 1; i <= n; ++i) {
    Record rec;
    for (int j = 1; j <= n; ++j) {
      g.omega(i, j) = r.omegasave[(i - 1) + (j - 1) * n];
      rec.Real(g.omega(i, j));
    }
    SaemConsole(rec);
  }
  updatedecomp();
  int ld = n > 0 ? n : 1, npack = 0;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.xbestloglike.data(),
                   &ld, &npack);
  SaemConsole(Record().Text("packed parameters at burnend"));
  for (int i = 1; i <= npack; ++i) SaemConsole(Record().Int(i).Real(g.xbestloglike(i)));
}
