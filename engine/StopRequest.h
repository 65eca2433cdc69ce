#pragma once
// The engines' side of a user's stop request (stop.txt): the shared flag the
// collective checks raise, the phase of the fit that a request would end,
// the notice that names it, the check that ends a start-up, and the warning
// that tells the report where the fit was stopped.
#include "engine/GlobalVariables.h"

// Some process asked to stop, as the last collective check found.
inline bool Stopped() { return saveearlyvars.globalstop != 0; }

enum StopPhase : int {
  kStopInStartUp = 1,      // the fit ends at its initial estimates
  kStopInIterations = 2,   // at the best point reached (SAEM: the averages)
  kStopInStdErrors = 3,    // the estimates stand, without standard errors
  kStopInFinalPass = 4,    // SAEM's final likelihood pass ends unfinished
  kStopAfterIterations = 5,  // in the steps after them (method 6's variance-
                             // inflation factors): at the point they reached
  kStopInEndCheck = 6,     // the check of a converged end: at that end
  // The nonparametric step after the fit (the fit's results stand): before
  // its first estimate of the random-effect distribution, without one; after
  // it, at its last complete estimate.
  kStopInNonparametric = 7,
  kStopInNonparametricPasses = 8,
};
void SetStopPhase(StopPhase phase);

// The phase set while it lives, the previous one put back at its end.
class StopPhaseScope {
 public:
  explicit StopPhaseScope(StopPhase phase);
  ~StopPhaseScope();
  StopPhaseScope(const StopPhaseScope&) = delete;
  StopPhaseScope& operator=(const StopPhaseScope&) = delete;

 private:
  int before_;
};

// The iteration a stop notice names in kStopInIterations: the engine's
// loopcounter, unless an engine that counts its iterations apart sets it
// here (SAEM: loopcounter stays 0 there, since the regression its M step
// shares with ZUDOD runs ZUDOD's M-step end when loopcounter is above 0).
// BeginStoppableFit clears it.
void SetStopIteration(int k);

// A fit begins: the stop watcher on (unless it is), its notice not yet given,
// the phase the start-up. Every engine calls it before its start-up.
void BeginStoppableFit();

// Raises the shared flag once some process asked to stop, giving the notice
// (first process) the first time in the fit. Called by the collective checks.
void RaiseSharedStop();

// The collective check of the start-up (every process calls it at the same
// point): true when some process asked to stop; the start-up is then over
// (saveearlyvars.stopinstartup = 1) and the fit ends at its initial
// estimates. The request looked at is the watcher's flag; StartUpStoppedBy
// takes the process's own finding instead (where the watcher is off).
bool StartUpStopped();
bool StartUpStoppedBy(int local);

// The collective check of the stop requests: every process passes its own
// (the watcher's flag) and the shared flag is raised in all of them when any
// asked; every process calls it at the same point. True when the shared flag
// is set.
bool StopRequestedTogether();

// Switches the watcher off (when it is on) at a point every process reaches
// together, after StopRequestedTogether: switching it off forgets its flag,
// so a request that some process saw since the last collective check would
// otherwise be lost there (its subject runs cut short and its notice given,
// while the others, or the engine, went on as if none came).
void StopWatcherOffTogether();

// The rule every check of a converged end obeys after each evaluation of a
// probe point: true when a stop was requested, in this process or another,
// before or during the evaluation. It is a collective check, which every
// process makes after the same evaluation, so it holds whether or not the
// objective combines the processes' stop requests itself. When it is true
// the check returns at once: the evaluation is discarded (the stop may have
// cut its sum short, in one process or in all, so it is never compared with
// a complete one), and the fit ends at the point it had reached, the end
// being checked, with ReturnCode 6. A check sets kStopInEndCheck while it
// runs (StopPhaseScope), so that the notice names it.
bool EndProbeStopped();

// The collective check of whether a stop request ended some phase of this
// fit (its notice was given) in any process: true everywhere when one did.
// Every process calls it at the same point (before the nonparametric step,
// which a stopped fit does not run).
bool FitStoppedTogether();

// The warning (EngineWarning: the console, the engine log and the report)
// that the fit was stopped on request, where and what it reports; nothing
// when no stop was seen in this fit.
void WarnOfStopOnRequest();
