// Stand-ins for the bridge functions that run subjects for the engines and
// the test mode until they are built: reaching one ends the run with a
// message and status 1. (The test mode reads no data, so its Gaussian
// objective never reaches getpred_; FCNTHETA is its objective only for
// models without a Gaussian fit.)
#include "driver/Placeholder.h"
#include "engine/EngineRoutines.h"

void getpred_(double*, double*, int*, int*, double*, double*, double*, int*,
              int*) {
  PlaceholderReached("the bridge function getpred_");
}

void FCNTHETA(int*, double*, double*) {
  PlaceholderReached("the bridge function FCNTHETA");
}
