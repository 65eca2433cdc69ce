// Stands in for the ODE integration driver until the solvers are built.
#include "MUtil.h"
#include "driver/Placeholder.h"

void ODESolve(int, int, double*, double, int, double*) {
  PlaceholderReached("ODE integration (ODESolve)");
}
