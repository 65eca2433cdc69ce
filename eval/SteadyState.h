#pragma once
// Steady-state and additional-dose records of the subject interpreter.

// The SS instruction: brings the model to the state reached after infinitely
// many repetitions of the most recent block as one dosing interval.
void GetSS(int bGenGradients, int* pOK);
// The ADDL (bWithOffset false) and ADDLNM (true) instructions: schedule the
// doses of the most recent block count times.
void DoAdditionalDoses(int bGenGradients, int* pOK, bool bWithOffset);
