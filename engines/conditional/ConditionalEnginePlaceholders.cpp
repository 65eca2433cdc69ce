// Stand-ins for the conditional-estimation and naive pooled engines until
// they are built: reaching one ends the run with a message and status 1.
#include "driver/Placeholder.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"

void engine7laglnp(int*, double*, int*, double*, int*, int*, double*,
                   double*) {
  PlaceholderReached("the naive pooled engine (method 6)");
}

// Without the naive pooled engine there is no information-based covariance.
void getnvinf(int* length) { *length = 0; }
void getvinf(double*) {}
