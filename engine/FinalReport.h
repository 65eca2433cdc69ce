#pragma once
// Pieces of the engine's final report (writecheck, logfinal in EngineRoutines.h).

// "bluptable.dat": the random effects by subject with their shrinkages; fills
// etashrinkbysub and eta_shrink. First process only.
void WriteBlupTable();
// The residual arrays at the final estimates (WRES, CWRES, PCWRES, IWRES) and
// the epsilon shrinkage. First process only, no collective inside.
void FinalResiduals();
// PCWRES and the probabilities of the observations and of PCWRES by
// simulation (nrep_pcwres replicates, at most 1001). First process only.
void simpcwres();
// The MAP-NP start of an engine (ngetmapnp passes); every process runs it.
// etaout: n x nsub, the random effects after the last pass.
void itmapnp(int* n, double* etaout);
