// Stand-ins for the result output until it is built: reaching one ends the
// run with a message and status 1; no result is ever written that was not
// computed.
#include "MUtil.h"
#include "driver/Placeholder.h"

void AddPred(double, double, int, int) {
  PlaceholderReached("the user tables (population predictions)");
}
