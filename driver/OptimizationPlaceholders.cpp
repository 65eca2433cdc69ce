// Stand-ins for the optimisation set-up, the fixed-effect overrides and the
// subject records until they are built: reaching one ends the run with a
// message and status 1.
#include "driver/Placeholder.h"
#include "driver/Tarvex.h"

void CTarvex::InitOptimization(int, int) {
  PlaceholderReached("the optimisation set-up (fixed effects and subjects)");
}

void CTarvex::ProcessFixefOverridesNew() {
  PlaceholderReached("the fixed-effect override dataset (/d3)");
}

void CTarvex::ProcessFixefOverrides(FILE*) {
  PlaceholderReached("the fixed-effect override file (/fixef)");
}

void CTarvex::InitCovariateMeans() {
  PlaceholderReached("the covariate means");
}

void CTarvex::InitCovariateMedians() {
  PlaceholderReached("the covariate medians");
}

bool CTarvex::IsEnabled(int) const {
  PlaceholderReached("the optional fixed-effect switches");
}

void CTarvex::GetSubjectSpecificArrays() const {
  PlaceholderReached("the subject records");
}

void MergeSortSubjectsByCovariate(int*, int, int) {
  PlaceholderReached("the stratified bootstrap");
}
