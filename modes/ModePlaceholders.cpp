// Stand-in for the run mode that is not built yet: reaching it ends the run
// with a message and status 1.
#include "driver/Placeholder.h"
#include "modes/TarvexModelPredCk.h"

void TarvexModelPredCk::RunModelPredCk() {
  (void)m_tarvex;
  PlaceholderReached("the predictive check mode");
}
