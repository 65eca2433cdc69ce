// Stands in for the user tables' prediction hand-over until result output is
// built. Weak, so the user-table writer's own AddPred replaces it. Reached
// only while a user table gathers predictions.
#include "MUtil.h"
#include "driver/Placeholder.h"

__attribute__((weak)) void AddPred(double, double, int, int) {
  PlaceholderReached("prediction gathering for user tables (AddPred)");
}
