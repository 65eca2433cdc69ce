// Stand-in for the estimation driver until it is built: reaching it ends the
// run with a message and status 1; no result is ever printed.
#include "driver/Placeholder.h"
#include "driver/TarvexOptimization.h"

void TarvexOptimization::RunOptimization() {
  PlaceholderReached("estimation (the estimation driver and its engines)");
}
