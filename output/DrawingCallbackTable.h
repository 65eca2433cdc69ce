#pragma once
// The base of the callback tables of the simulations (the simulation mode,
// the simulation tables, the plot mode): the model's random draws come from
// the run's one random stream, whose seed is /pcseed.
#include "MUtil.h"
#include "driver/Random.h"

class DrawingCallbackTable : public ModelCallbackTable {
 public:
  double GetUniform() override { return ::GetUniform(); }
  double GetNormal() override { return ::GetNormal(); }
};
