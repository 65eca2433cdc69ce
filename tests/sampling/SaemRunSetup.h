#pragma once
// The run of the stochastic approximation EM engine as its start-up leaves
// it, for tests of its M step: the model's C matrix description, every
// random effect on the C row of its rank, the chains at 0.1, the per-subject
// means, pooled mean, steps and averages zero.
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/SaemEngine.h"

namespace samplingtest {

inline void StartSaemRun(SaemRun& run, int* maxiter) {
  const GlobalVariables& g = global_variables;
  const int ne = g.leneta, ns = g.nsub;
  run.maxiter = maxiter;
  getsaemcmatrixsize_(&run.nbaseeta, &run.nextraeta, &run.nbasetheta);
  run.iseqtheta.assign(SAEM_MAX_CCOLUMNS, -1);
  run.ibaccolislog.assign(SAEM_MAX_CCOLUMNS, 0);
  getsaemthetainfo_(run.iseqtheta.data(), run.ibaccolislog.data());
  for (int& t : run.iseqtheta) t += 1;
  run.muetamap.assign(ne, 0);
  for (int i = 0; i < ne; ++i) run.muetamap[i] = i + 1;
  run.samplemcmc2.assign(static_cast<std::size_t>(ne) * ns, 0.1);
  run.eta_mean2.assign(static_cast<std::size_t>(ne) * ns, 0.0);
  run.xmusubnewall.assign(g.npackglobal > ne ? g.npackglobal : ne, 0.0);
  run.atb.assign(SAEM_MAX_THETA, 0.0);
  run.thetasave.assign(SAEM_MAX_THETA, 0.0);
  run.omegasave.assign(static_cast<std::size_t>(ne) * ne, 0.0);
}

}  // namespace samplingtest
