// The score-based covariances: each subject's score (the forward-difference
// gradient of its objective term with respect to the internal packed
// parameters at the engine's best vector, with steps of 0.001 times the
// parameters' magnitudes, floored by the Hessian's steps), the Fisher-score covariance
// (the inverse of the summed outer products of the scores) and the sandwich
// H^-1 (sum g g') H^-1. The subjects are dealt out over the processes and the
// sums combined so that every process holds the same matrices.

#include <cmath>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/FrozenOmega.h"
#include "engine/HessianSteps.h"
#include "engine/Lapack.h"
#include "engine/OmegaHelpers.h"
#include "engine/StandardErrors.h"
#include "engine/StdErrSupport.h"
#include "engine/ThetaBounds.h"

using namespace stderrsupport;

namespace {

GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

// The model parameters from the packed vector xbase; omega from its factor.
void UnpackBase() {
  int ld = g.leneta;
  unpackparameters1_(Storage(g.theta), Storage(g.omegalchol), &g.sigmalchol, se.xbase.data(),
                     &ld);
  if (g.leneta > 0) {
    int ne = g.leneta;
    holdfrozenomega();
    choltofull(g.omegalchol.data(), &ne, g.omega.data(), &ne, &ne);
  }
  g.sigmasq = g.sigmalchol * g.sigmalchol;
}

// The objective term of subject isub at the current parameters.
double SubjectObjective(int isub) {
  double f = 0;
  switch (g.idengine) {
    case 3:
    case 4:
      stderrobjectives.firstordersubject(&isub, &f);
      break;
    case 5: {
      int mode = 1;
      stderrobjectives.laplaciansubject(&mode, &f);
      break;
    }
    case 6: {
      for (int e = 1; e <= g.leneta; ++e) g.eta(e) = g.etatable(e, isub);
      int ne = g.leneta;
      stderrobjectives.etaobjective(&ne, Storage(g.eta), &f);
      break;
    }
    default:
      break;
  }
  return f;
}

int Processes() { return g.numprocs > 0 ? g.numprocs : 1; }

void SumOverProcesses(const std::vector<double>& local, std::vector<double>& total) {
  if (EngineMpiActive() && !local.empty()) {
    EngineSumOverProcesses(local.data(), total.data(), (int)local.size());
  } else {
    total = local;
  }
}

}  // namespace

void scorefoce(int* isub) {
  const int s = *isub, np = g.npackglobal;
  g.isinglesub = s;
  int model = s - 1;
  setisub_(&model);
  for (int k = 1; k <= np; ++k) se.xbase(k) = g.xbestloglike(k);
  UnpackBase();
  updatedecomp();
  const double f0 = SubjectObjective(s);
  if (stoprequested_()) return;
  for (int k = 1; k <= np; ++k) {
    const double xk = se.xbase(k);
    // A thousandth of the parameter's magnitude, but no less than the share
    // of the Hessian's step (typxbase tol, chosen by the curvature) that
    // keeps the differences above the objective's noise: a magnitude near 0
    // is not the step's scale.
    const double floor = hessiansteps::kScoreShare * se.typxbase(k) * g.tolstderr;
    const double h = hessiansteps::FirstStep(std::fmax(std::fabs(xk), floor / 0.001), 0.001);
    se.xbase(k) = xk + h;
    UnpackBase();
    updatedecomp();
    const double fk = SubjectObjective(s);
    if (stoprequested_()) return;
    se.xbase(k) = xk;
    g.scorevec(k) = (fk - f0) / h;
  }
}

void scorecalculation(double* /*stderrtable*/, double* scoresubjarray, int* n) {
  const int nn = *n, ns = g.nsub, ld = g.hessiandimension;
  const std::size_t cells = (std::size_t)(nn > 0 ? nn : 0) * (std::size_t)(ns > 0 ? ns : 0);
  std::vector<double> local(cells, 0.0);
  for (int i = 1; i <= nn; ++i)
    for (int j = 1; j <= i; ++j) {
      se.hesscovparam_int(j, i) = se.hesscovparam_int(i, j);
      se.scorecovparam_int(i, j) = 0;
      se.scorecovparam_int(j, i) = 0;
    }
  int localstop = 0;
  for (int s = 1; s <= ns; ++s) {
    if (s % Processes() != myid) continue;
    scorefoce(&s);
    localstop = stoprequested_() ? 1 : 0;
    if (localstop) break;
    for (int k = 1; k <= nn; ++k) {
      const double v = g.scorevec(k);
      scoresubjarray[(std::size_t)(k - 1) + (std::size_t)(s - 1) * nn] = v;
      local[(std::size_t)(s - 1) * nn + (k - 1)] = v;
    }
  }
  g.isinglesub = 0;
  // The scores summed over the processes (each subject's from its owner,
  // zeros elsewhere) with the stop request riding on the same all-reduce.
  int count = static_cast<int>(cells);
  checkforstopsum(&localstop, local.data(), &count);
  if (Stopped()) return;
  const std::vector<double>& total = local;
  for (int i = 1; i <= nn; ++i)
    for (int j = 1; j <= nn; ++j) {
      double sum = 0;
      for (int s = 1; s <= ns; ++s)
        sum += total[(std::size_t)(s - 1) * nn + (i - 1)] * total[(std::size_t)(s - 1) * nn + (j - 1)];
      se.scorecovparam_int(i, j) = sum;
    }
  // The thetas held at their values take no part (InvertHessian).
  const std::vector<int> held = thetaswithoutstderr();
  int info = 0, order = nn;
  if (order > 0) {
    isolatethetas(held, se.scorecovparam_int.data(), ld, order);
    dpotrf_("L", &order, se.scorecovparam_int.data(), &ld, &info, 1);
    if (info == 0) dpotri_("L", &order, se.scorecovparam_int.data(), &ld, &info, 1);
    if (info == 0) clearthetas(held, se.scorecovparam_int.data(), ld, order);
  }
  se.infoscore = info;
  if (info != 0) {
    ClearBlock(se.scorecovparam_int, nn);
    return;
  }
  MirrorLower(se.scorecovparam_int, nn);
  int l = ld;
  int_to_ext(se.scorecovparam_int.data(), se.scorecovparam_ext.data(), &l, &order);
  MirrorLower(se.scorecovparam_ext, nn);
}

void sandwichcalculation(double* scoresubjarray, int* n) {
  const int nn = *n, ns = g.nsub;
  const std::size_t cells = (std::size_t)(nn > 0 ? nn : 0) * (std::size_t)(ns > 0 ? ns : 0);
  std::vector<double> sendbufmpierr(cells, 0.0), recbufmpierr(cells, 0.0);
  std::vector<double> workscore((std::size_t)(nn > 0 ? nn : 0), 0.0);
  for (long long k = 1; k <= se.sandcovparam_int.size(); ++k) se.sandcovparam_int(k) = 0;
  for (int s = 1; s <= ns; ++s) {
    if (s % Processes() != myid) continue;
    const double* scorevecsub = scoresubjarray + (std::size_t)(s - 1) * nn;
    for (int i = 1; i <= nn; ++i) {
      double w = 0;
      for (int k = 1; k <= nn; ++k) w += se.hesscovparam_int(i, k) * scorevecsub[k - 1];
      workscore[(std::size_t)i - 1] = w;
    }
    for (int i = 1; i <= nn; ++i)
      sendbufmpierr[(std::size_t)(s - 1) * nn + (i - 1)] = workscore[(std::size_t)i - 1];
  }
  SumOverProcesses(sendbufmpierr, recbufmpierr);
  for (int i = 1; i <= nn; ++i)
    for (int j = 1; j <= nn; ++j) {
      double sum = 0;
      for (int s = 1; s <= ns; ++s)
        sum += recbufmpierr[(std::size_t)(s - 1) * nn + (i - 1)] *
               recbufmpierr[(std::size_t)(s - 1) * nn + (j - 1)];
      se.sandcovparam_int(i, j) = sum;
    }
  int ld = g.hessiandimension, order = nn;
  int_to_ext(se.sandcovparam_int.data(), se.sandcovparam_ext.data(), &ld, &order);
  MirrorLower(se.sandcovparam_ext, nn);
}
