// The bridge entry through which the solvers mark an evaluation as one on
// the model's trajectory.
#include "MUtil.h"
#include "engine/EngineRoutines.h"

void setontrajectory_(int* on) { _setOnTrajectory(*on); }
