#pragma once
// One subject's step of the random-effect estimation (estblups): its mode,
// eta Hessian and marginal-likelihood term. Internal to estblups.

struct EstBlupsCall {
  int mode = 1;         // -1, 0 or 1 as estblups was called
  double c0 = 0;        // 0.5 leneta ln(2 pi)
  int count1 = 0;       // subjects of this process ending with code 1
  bool stopped = false; // this process saw a stop request
};

// Runs subject s (owned by this process, with observations); false when a
// stop request abandoned it.
bool EstimateSubjectBlups(int s, EstBlupsCall& call);
