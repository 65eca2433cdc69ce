#pragma once
// The progress file "progress.txt": the subject and observation counts of the
// run, then one block per reported iteration with the objective value and the
// fixed effects, for the front end to follow a run.

// Starts "progress.txt" afresh with "(nSubj = %d)" and "(nObs = %d)".
void startprogress_();
// The same two lines for counts the caller already has.
void WriteProgressCounts(int nSubj, int nObs);
// Appends one iteration block: the objective value and the fixed effects
// at the thetas given (the engine's, in the user's units; null: the model's
// current values). A file that cannot be opened is skipped.
void reportprogress_(int* iteration, double* ll, const double* theta);
