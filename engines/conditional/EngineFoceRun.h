#pragma once
// The local state of one run of the Lindstrom-Bates engine (method 3) and its
// steps; the engine routine strings them together.
#include <string>

#include "engines/conditional/EngineArgs.h"
#include <vector>

struct FoceRun : EngineArgs {
  double fbest = 0, fcur = 0, fstart = 0, fpls = 0, gap = 0;
  double bestgap = 1e100, bestblup = 1e100;
  int count = 0, flag = 0, npack = 0, npack0 = 0;
  double t0 = 0;
  // Start vector of the current theta step, start and end of the best one.
  std::vector<double> xstartlb, xbeststartlb, xbestendlb;
};

// Start-up; false when no iteration is to run (evaluation only).
bool FoceStartUp(FoceRun& r);
// One iteration; false when the loop ends (convergence, no progress, the
// iteration limit or a stop).
bool FoceIteration(FoceRun& r);
// Everything after the loop.
void FoceWrapUp(FoceRun& r);
