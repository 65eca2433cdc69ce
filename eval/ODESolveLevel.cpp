// The choice of the ODE level in use for a run (the engine bridge's
// getodelevelused_), kept apart from the driver so that asking for the level
// does not bring the whole integration driver along.
#include "ModelAPI.h"
#include "driver/RunOptions.h"
#include "engine/EngineRoutines.h"
#include "eval/ODESolve.h"

int ChooseODELevel(int requested, int jacobianInfo, int gammaDelayCount) {
  if (jacobianInfo == -1) return 0;
  if (requested > 7 || requested == 6) {
    if (gammaDelayCount != 0) return 7;
    return jacobianInfo <= 1 ? 3 : 6;
  }
  if (requested < 0) return 3;
  if (requested == 5) return jacobianInfo <= 0 ? 4 : 5;
  if (requested == 2) return jacobianInfo <= 0 ? 1 : 2;
  return requested;
}

void getodelevelused_(int* level) {
  int anagrad = bUseAnagrad;
  int ji = -1;
  GetJacobianInfo(&anagrad, &ji);
  *level = ChooseODELevel(iArgODELevel, ji, GetGammaDelayDECount());
}
