#pragma once
// The kind of an observed variable of the model (GetObservationType).
//
// Whatever the kind, the likelihood of an observation is what the model's
// GetLL and NewGetLL add: the engine has no likelihood of its own for any
// kind. The kind tells the engine how to treat the values around the fit:
// - Gaussian and LL_cont are continuous: a predictive check writes their
//   quantiles ("predcheck0.csv" ...), and without an MDV column a value of 0
//   on a dose row is taken for a placeholder and not observed. The user
//   tables' residual columns (IRES, IWRES, ...) are written for Gaussian
//   variables only.
// - Multi and LL_cat (categories), Count and LL_count, Event and LL_event
//   (an event record's value is the number of events since the record
//   before): a predictive check writes the fraction of the simulated values
//   in each category ("predcheck0_cat.csv" ...; /ycat groups the values); a
//   0 on a dose row is observed.
// The LL_ kinds (the bit of value 4 set) say that the model writes the
// likelihood itself; the engine reads that bit nowhere, so Multi and
// LL_cat, Count and LL_count, Event and LL_event are handled alike. A model
// with any variable that is not Gaussian returns 0 from AllowGaussianFit.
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
