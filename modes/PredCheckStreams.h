#pragma once
// The random streams of a predictive check, laid out in the run's one
// generator stream (driver/Random.h) from the state saved when the check
// starts (S):
//
//   S | random effects of replicate 0 | ... | of replicate R-1 | residual
//     draws of replicate 0, then 1, ... (as many as the model takes)
//
// Replicate r's random effects take the uniforms r*U ... (r+1)*U - 1 after
// S, U = 2 * ceil(nid5 * nEta5 / 2) (one Box-Muller pair per two normals);
// the residual draws of every replicate follow all R blocks, each replicate
// going on where the one before stopped. So no residual draw reuses a
// uniform of any replicate's random effects, and every stratum of every
// observable (and the simulation tables) replays the same random effects and
// residual draws replicate by replicate, whatever ran between them (the
// binning run's draws, a normal deviate kept from an earlier pair: each part
// restores its own state and drops a kept deviate before it draws).
#include "driver/Random.h"

// A copy of the generator's state.
struct CRandomState {
  int s[kDran3StateSize] = {};
};

// The generator's state now / made the current one.
CRandomState SaveRandomState();
void RestoreRandomState(const CRandomState& state);

class PredCkStreams {
 public:
  // The layout for `replicates` replicates of `normalsPerReplicate` random
  // effects each, starting at `start`: the residual part begins behind all
  // replicates' random effects.
  PredCkStreams(const CRandomState& start, int replicates,
                long long normalsPerReplicate);

  // The generator is set to the next replicate's random effects (a kept
  // normal deviate dropped); EndRandomEffects saves where they stopped.
  void BeginRandomEffects();
  void EndRandomEffects();
  // The same for the residual draws.
  void BeginResiduals();
  void EndResiduals();

 private:
  CRandomState randomEffects_;
  CRandomState residuals_;
};
