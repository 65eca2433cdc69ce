#pragma once
// Model interface: the life cycle of a subject run and the
// closed-form state. Include ModelAPI.h.

extern "C" {

// Starts a subject: ResetSubject, every covariate and structural parameter
// and its initial copy to MISSING_VALUE, the first-dose records to 0,
// ClearErrorMsg, solver start state 1. Called by the subject wrappers
// before the interpreter runs the subject's records.
void InitSubject();
// Empties what a reset record of the data empties, in this order:
// ResetTime, the action queue's ClearActions, ResetInteg (the state and
// rate vectors to 0, the constant-one slot to 1), ResetCF, ResetUrine,
// QDX4ResetEvent, ResetGradient (all in MUtil.h).
void ResetSubject();
// Sets curTime, curTimeLastDose, iCurWhichDose and the model's time to 0.
// Called by the model's own ResetSubject.
void ResetTime();
// Ends a subject: restores the covariates (through SetCovariate at
// curTime) and the structural parameters to their initial copies.
// bSimulating is set in the simulation runs.
void EndSubject(int bSimulating);
// Restart the model's sequence statements and event simulations when the
// subject's own statements begin; nothing to do for a model without them.
void RestartSubjectSequences(double* zzY);
void RestartSubjectEventSims(double* zzY);

// ---- Closed-form macro state ------------------------------------------------------
// For a model that keeps part of its state outside zzY (GetNcfmacro() > 0):
// initialise it at time t; initialise it again keeping the saved state
// (GetAllCFState, InitCF, SetAllCFState), after every Advance; initialise
// the delay tables. A model whose state is all in zzY (closed-form or not)
// does nothing here.
void InitCF(double t);
void ReInitCF(double t);
void InitDelays(double t);
// Save and restore that state around a steady-state run (arrays of the
// model's own size), clear what steady state must not carry, and say at
// which time the state holds and at which time a value is asked for.
void GetAllCFState(double* state);
void SetAllCFState(double* state);
void ClearSSIrrelevantState(double* zzY);
void SetTimeOfStateCF(double t);
void SetTimeOfGetValCF(double t);
void ResetCF();
// Copy the GetNInteg integrated states out of and into the state vector.
// No caller.
void GetIntegrators(double* y, double* zzY);
void SetIntegrators(double* y, double* zzY);
// Actions the model runs after the last observation of a data row (its
// end-of-row statements); nothing for most models.
void DoEndObsActions(double* zzY);

}  // extern "C"
