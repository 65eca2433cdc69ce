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
};
void SetStopPhase(StopPhase phase);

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

// The warning (EngineWarning: the console, the engine log and the report)
// that the fit was stopped on request, where and what it reports; nothing
// when no stop was seen in this fit.
void WarnOfStopOnRequest();
