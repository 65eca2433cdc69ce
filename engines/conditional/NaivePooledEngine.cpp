// The naive pooled engine (method 6): every iteration is one complete
// quasi-Newton optimisation of the thetas on the pooled data followed by a
// test of the change of the objective; then the check of a converged end
// (NaivePooledPlateau.cpp), which may send the iterations on from a lower
// point, the standard errors, the
// variance inflation factors of the linearised model and the final report.
#include <cstdlib>

#include "engines/conditional/NaivePooledRun.h"

void engine7laglnp(int* maxiter, double* theta0, int* nth, double* omega0, int* neta,
                   int* nsubj, double* etaout, double* stderrtable) {
  NaivePooledRun r;
  r.maxiter = *maxiter;
  NpStartUp(r, maxiter, theta0, nth, omega0, neta, nsubj, etaout);
  if (r.ifail == 0) {
    bool stopped = false;
    GlobalVariables& g = global_variables;
    for (g.loopcounter = 1;; ++g.loopcounter) {
      for (; g.loopcounter <= r.maxiter; ++g.loopcounter) {
        const NpStep step = NpIteration(r);
        if (step == NpStep::Stopped) stopped = true;
        if (step != NpStep::Continue) break;
        NpRememberIteration(r);
      }
      if (stopped || saveearlyvars.globalstop) {
        NpStopPath(r);
        break;
      }
      if (!NpEndGoesOn(r)) break;
      NpRememberIteration(r);
      if (g.loopcounter >= r.maxiter) {
        r.iconv = 1;  // a lower point, but no iteration left: the limit
        break;
      }
    }
  }
  NpAfterIterations(r);
  NpWrapUp(r, maxiter, neta, etaout, stderrtable);
  if (myid != 0) std::exit(0);
  NpNormalExit(r);
}
