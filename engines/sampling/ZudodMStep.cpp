// The end of ZUDOD's M step, run by the regression (lrtheta) after it has
// found the steps of the mu-referenced thetas: the thetas moved, the
// posterior means re-centred on the moved typical values, the new omega from
// the E step's moments (repeated blocks averaged, the burn-in freeze and the
// mask honoured; with frozen elements, the maximum with them held), the
// residual error rescaled, and one line appended to each history file.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/CensoredObservations.h"
#include "engine/EngineGroups.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/FrozenOmega.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/ZudodRoutines.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

// Step 1: theta(t) moves by exp(atb(k)) for a log-scale column, else by atb(k).
void MoveThetas(const int* baccolislog, int nbasetheta) {
  for (int k = 1; k <= nbasetheta; ++k) {
    const double a = z.atb(k);
    if (a == 0.0) continue;
    const int t = z.iseqtheta(k);
    if (t < 1 || t > g.ntheta) continue;
    double e = a;
    // The regression kept the step within the theta's bounds; the clamp
    // only takes off the rounding of the step.
    g.theta(t) = thetawithinbounds(
        t, baccolislog[k - 1] != 0 ? exp_rn_(&e) * g.theta(t) : g.theta(t) + a);
  }
  settheta_(g.theta.data());
}

// Step 2: each subject's posterior mean follows the move of its typical value.
void Recentre(int* nbaseeta, int* nextraeta, int* nbasetheta, int* muetamap) {
  bool any = false;
  for (int k = 1; k <= g.ntheta && !any; ++k) any = z.atb(k) != 0.0;
  if (!any) return;
  for (int s = 1; s <= g.nsub; ++s) {
    if (!subjectevaluated(s)) continue;
    int isub = s;
    predetamu(&isub, z.atb.data(), nbaseeta, nextraeta, nbasetheta, muetamap);
    for (int j = 1; j <= g.leneta; ++j)
      if (muetamap[j - 1] != 0) z.eta_mean2(j, s) -= g.xmusub(muetamap[j - 1]);
  }
}

// A repeated block of omega: its first random effect k + 1, its order and
// the number of copies that follow it.
struct RepeatedBlock {
  int k, neta, nsame;
};

// The repeated blocks, in order. Frozen leading random effects are
// skipped; the scan stops at the last random effect.
std::vector<RepeatedBlock> RepeatedBlocks() {
  const int n = g.leneta;
  std::vector<RepeatedBlock> blocks;
  int nseq = 0;
  getnseqomega_(&nseq);
  int p = 0;
  for (int s = 1; s <= nseq; ++s) {
    int iseq = s, neta = 0, nsame = 0;
    getomegasequenceinfo_(&iseq, &neta, &nsame);
    int k = p;
    while (k < n && g.omegamask(k + 1, k + 1) == -1.0) ++k;
    const int next = k + (nsame + 1) * neta;
    if (k >= n || next > n) break;
    if (nsame != 0 && neta > 0) blocks.push_back({k, neta, nsame});
    p = next;
  }
  return blocks;
}

// Step 4: the copies of a repeated block averaged in both moment matrices.
void AverageRepeatedBlocks(const std::vector<RepeatedBlock>& blocks) {
  for (const RepeatedBlock& b : blocks) {
    const double r = 1.0 / (b.nsame + 1);
    for (int c = 1; c <= b.neta; ++c)
      for (int row = 1; row <= b.neta; ++row) {
        double sa = 0, sm = 0;
        for (int q = 0; q <= b.nsame; ++q) {
          sa += z.scatterall(b.k + q * b.neta + row, b.k + q * b.neta + c);
          sm += z.omegasubmean(b.k + q * b.neta + row, b.k + q * b.neta + c);
        }
        for (int q = 0; q <= b.nsame; ++q) {
          z.scatterall(b.k + q * b.neta + row, b.k + q * b.neta + c) = sa * r;
          z.omegasubmean(b.k + q * b.neta + row, b.k + q * b.neta + c) = sm * r;
        }
      }
  }
}

// With frozen elements, the new omega is the maximum of the expected
// complete-data likelihood with them held, from the previous omega, the
// copies of each repeated block kept equal; the moments alone maximise it
// only without held elements.
void HeldOmegaMaximum(const std::vector<RepeatedBlock>& blocks) {
  const int n = g.leneta;
  std::vector<int> copyof((std::size_t)n * n);
  for (std::size_t k = 0; k < copyof.size(); ++k) copyof[k] = (int)k;
  for (const RepeatedBlock& b : blocks)
    for (int c = 0; c < b.neta; ++c)
      for (int row = 0; row < b.neta; ++row)
        for (int q = 1; q <= b.nsame; ++q)
          copyof[(std::size_t)(b.k + q * b.neta + row) + (std::size_t)(b.k + q * b.neta + c) * n] =
              (b.k + row) + (b.k + c) * n;
  frozenomegamaximum(z.omegasubmean.data(), copyof.data(), g.omega.data());
}

// Steps 3 and 5: omega = mean posterior covariance + covariance of the
// posterior means. During a frozen-omega burn-in (the first nomegaburn
// counted iterations) omega keeps its values. The ratio of each variance to
// its scatter part is 0 when there is no positive scatter (one subject, or
// identical posterior means): no ratio, so no standard error is made from it.
void NewOmega() {
  const int n = g.leneta;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) z.scatterall(j, i) -= z.xmusubnewall(j) * z.xmusubnewall(i);
  const std::vector<RepeatedBlock> blocks = RepeatedBlocks();
  AverageRepeatedBlocks(blocks);
  const bool store = g.loopcounter > g.nomegaburn;
  const bool held = store && omegahasfrozen();
  for (int j = 1; j <= n; ++j) {
    const double scatter = z.scatterall(j, j);
    const double ratio = (z.omegasubmean(j, j) + scatter) / scatter;
    z.ratiolouis(j) = scatter > 0 && std::isfinite(ratio) ? ratio : 0.0;
    for (int i = 1; i <= n; ++i) {
      z.omegasubmean(j, i) += z.scatterall(j, i);
      if (store && !held) g.omega(j, i) = z.omegasubmean(j, i);
    }
  }
  if (held) HeldOmegaMaximum(blocks);
  if (myid == 0) {
    fortfmt::Record r;
    r.Text("ratiolouis=");
    for (int j = 1; j <= n; ++j) r.Real(z.ratiolouis(j));
    r.Write(stdout);
  }
}

// Step 7: the residual error rescaled by the weighted mean squared
// standardised residual, unless the step over the SIR draws optimised it
// with the other thetas it does not move by regression, or censored
// observations, whose residuals it does not know, leave it to that step.
void RescaleResidualError() {
  z.nfix = g.ntheta;
  // A factor of 0 (no residual left) would set a deviation of 0, which the
  // next E step divides by: it keeps the deviation as a factor that is not
  // usable does.
  if (isgoodr8(&z.epsfac) != 1 || !(z.epsfac > 0)) z.epsfac = 1.0;
  if (residualerrorrescaled() && z.epsinsir == 0) {
    g.theta(z.nfix) = thetawithinbounds(z.nfix, std::sqrt(z.epsfac) * g.theta(z.nfix));
    g.sigmalchol = g.theta(z.nfix);
    g.sigmasq = g.sigmalchol * g.sigmalchol;
  }
  settheta_(g.theta.data());
}

// Step 8: frozen elements take their fixed values, the others their mask factor.
void ApplyMask() {
  const int n = g.leneta;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const double v =
          g.omegamask(i, j) == -1.0 ? g.omegafreeze(i, j) : std::fabs(g.omegamask(i, j)) * g.omega(i, j);
      // A masked-out element is +0, never the -0 of a negative estimate.
      g.omega(i, j) = v == 0.0 ? 0.0 : v;
    }
}

}  // namespace

void niteremzerocheck(int* baccolislog, int* /*maxiter*/, int* nbaseeta, int* nextraeta,
                      int* nbasetheta, int* muetamap) {
  MoveThetas(baccolislog, *nbasetheta);
  Recentre(nbaseeta, nextraeta, nbasetheta, muetamap);
  NewOmega();
  RescaleResidualError();
  ApplyMask();
  EngineBarrier();
  updatedecomp();
  g.sigmalchol = g.theta(g.ntheta);
  int ld = g.leneta > 0 ? g.leneta : 1, np = z.npack;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.xbestloglike.data(), &ld,
                   &np);
  writezudodhistoryll(g.loopcounter, z.acclike);
  writezudodhistorytheta(g.theta.data(), g.ntheta);
  EngineBarrier();
}
