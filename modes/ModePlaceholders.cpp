// Stand-ins for the run modes that are not built yet: reaching one ends the
// run with a message and status 1.
#include "driver/Placeholder.h"
#include "modes/TarvexModelPlot.h"
#include "modes/TarvexModelPredCk.h"
#include "modes/TarvexModelSim.h"

void TarvexModelPredCk::RunModelPredCk() {
  (void)m_tarvex;
  PlaceholderReached("the predictive check mode");
}

void TarvexModelSim::RunModelSim() const {
  (void)m_tarvex;
  PlaceholderReached("the simulation mode");
}

void TarvexModelPlot::RunModelPlot() const {
  (void)m_tarvex;
  PlaceholderReached("the plot mode");
}
