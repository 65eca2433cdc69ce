#pragma once
// The ZUDOD engine's run: the arguments it was entered with and what its
// start-up, iterations and wrap-up share.
#include <string>
#include <vector>

#include "engines/conditional/EngineArgs.h"
#include "engines/sampling/ZudodRoutines.h"

struct ZudodRun : EngineArgs {
  int nbaseeta = 0, nextraeta = 0, nbasetheta = 0;
  int nmix = 0;    // thetas in no C column, the residual error aside
  int ipure = 0;   // not 0: the thetas off the C columns are optimised each iteration
  int nparam = 0;  // ntheta + leneta
  int limit = 1;   // max(maxiter, 1)
  double mapobj = 0;   // -LL of the last MAP step
  int ifailread = -1;  // 0 once "posteriors.dat" was read
  std::vector<int> ibaccolislog;  // 2 ntheta: 1 for a log-scale C column
  std::vector<int> muetamap;      // leneta: C row of each random effect (0: none)
  ZudodIterate stored;            // the last completed iterate
  std::vector<double> startTheta; // the thetas the iterations start from
  double t0 = 0, tEnd = 0;        // processor times: start, end of the iterations
};

// Start-up. A model that ZUDOD cannot fit ends the run there: every process
// but the first exits and the first raises the model exception.
void ZudodStartUp(ZudodRun& r);
// One iteration; false when the iterations end.
bool ZudodIteration(ZudodRun& r);
// Stop handling, the check of the active thetas, standard errors, posterior
// file, final report, the end of every process but the first.
void ZudodWrapUp(ZudodRun& r);
// The end of a fit that a stop request ended before its first E step was
// complete: the initial estimates, their likelihood not computed.
void ZudodEndStoppedInStartUp(ZudodRun& r);
// After iterations that ended converged (1): each residual-error term and
// random effect's standard deviation moved to fractions of its data scale
// (ZudodEndProbe.cpp); one that lowers -LL by importance sampling by more
// than 0.5 makes the end not converged (JudgeEnd). Collective; the state of
// the end is kept.
void zudodprobeend(ZudodRun& r);
// After iterations that ended converged (1) or on their limit (4): every
// active theta (bare or mixratio-like) whose score statistic at the final
// estimates puts the maximum of the likelihood more than three standard
// errors away, where the log-likelihood does rise toward it, is named in a
// warning, and the ReturnCode becomes 8. Every subject with observations is
// integrated once more (twice when some theta's slope is that steep).
// Collective.
void zudodcheckactivethetas(ZudodRun& r);

// The quasi-random sequence of the E step, set up afresh (discarding the
// first 1024 points when discard is set).
void ZudodStartSequence(bool discard);
