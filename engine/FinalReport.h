#pragma once
// Pieces of the engine's final report (writecheck, logfinal in EngineRoutines.h).

// "bluptable.dat": the random effects by subject with their shrinkages; fills
// etashrinkbysub and eta_shrink. First process only.
void WriteBlupTable();
// The residual arrays at the final estimates (WRES, CWRES, PCWRES, IWRES) and
// the epsilon shrinkage. Every process calls it: the subjects are shared out
// over the processes and the first process ends with every subject's values
// (the others with theirs); only the first process writes.
void FinalResiduals();
// PCWRES and the probabilities of the observations and of PCWRES by
// simulation (nrep_pcwres replicates, at most 1001). Every process calls it
// from FinalResiduals: each simulates its own subjects from the one random
// stream, passing over the draws of the others' subjects, so every subject
// gets the draws a single process would give it.
void simpcwres();

namespace finalpass {
// True when this process evaluates subject i (from 1) in the final pass.
bool Owns(int i);
// v (one value per observation, newsub's order): the values of every
// process's own subjects brought together in every process, bit for bit.
void CombineObservations(double* v);
}  // namespace finalpass
// The MAP-NP start of an engine (ngetmapnp passes); every process runs it.
// etaout: n x nsub, the random effects after the last pass.
void itmapnp(int* n, double* etaout);
