#pragma once
// The kind of an observed variable of the model.
enum ObsType {
  Gaussian = 0,
  Multi = 1,     // categorical
  Count = 2,
  Event = 3,
  LL_cont = 4,   // user-written log-likelihoods of the four kinds
  LL_cat = 5,
  LL_count = 6,
  LL_event = 7,
  Unknown = 8    // an index the model does not have
};
