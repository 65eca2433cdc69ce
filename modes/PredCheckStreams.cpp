/*
 * Splits one generator sequence into a stretch for random effects and a later one for residuals,
 * each resumed by its Begin and saved by its End, so the number of residuals drawn never shifts
 * the random effects.
 */
#include "modes/PredCheckStreams.h"

CRandomState SaveRandomState() {
  CRandomState state;
  dran3get(state.s);
  return state;
}

void RestoreRandomState(const CRandomState& state) { dran3set(state.s); }

PredCkStreams::PredCkStreams(const CRandomState& start, int replicates,
                             long long normalsPerReplicate)
    : randomEffects_(start), residuals_(start) {
  // Rounded up to an even count: 3 normals reserve 4 uniforms, so 10 replicates skip 40 before the
  // residuals start.
  const long long perReplicate =
      normalsPerReplicate > 0 ? 2 * ((normalsPerReplicate + 1) / 2) : 0;
  const long long skip = perReplicate * (replicates > 0 ? replicates : 0);
  if (skip == 0) return;
  RestoreRandomState(start);
  for (long long i = 0; i < skip; ++i) (void)GetUniform();
  residuals_ = SaveRandomState();
}

void PredCkStreams::BeginRandomEffects() {
  RestoreRandomState(randomEffects_);
  ResetNormalSamplerCounter();
}

void PredCkStreams::EndRandomEffects() { randomEffects_ = SaveRandomState(); }

void PredCkStreams::BeginResiduals() {
  RestoreRandomState(residuals_);
  ResetNormalSamplerCounter();
}

void PredCkStreams::EndResiduals() { residuals_ = SaveRandomState(); }
