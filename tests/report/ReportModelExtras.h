#pragma once
#include <string>
#include <vector>

// What the result-output tests add to the model of this build: secondary
// parameters and mean-centred covariates whose number each test may set.
//   S0 = CMultStdev (the first fixed effect)
//   VmaxOverKm = tvVmax / tvKm
// The covariate means are named "WT" (value 70) and "AGE" (value 41.5).
// With dropPopulationObsAfter >= 0, a prediction run whose subject-level
// random effects are all 0 neither records nor counts the observations
// after that time (so population and individual runs disagree).
struct ReportModelExtras {
  int nSecondary = 2;
  int nCVMean = 1;
  double dropPopulationObsAfter = -1;
  // When not empty, the name GetPredName gives the first Gaussian observed
  // variable's prediction (the caller's buffer must hold it).
  std::string predName;
  // The first three fixed effects at each GetSecondary call.
  std::vector<std::vector<double>> secondaryCalls;
};
extern ReportModelExtras reportModel;
