#pragma once
// The checks of a converged end that the Lindstrom-Bates (method 3) and
// first-order (method 4) engines share. Their minimiser ends a pass as
// converged when its steps no longer move the estimates (code 2) or its line
// search finds no lower point (code 3) as well as when its gradient test
// passes (code 1); the first two test no gradient. Each engine hands its end
// to these probes in the minimiser's coordinates, with its own objective:
//
// - the slope test: the parameter whose entry of the minimiser's last
//   gradient promises most (|g| times its typical size) gets a central
//   difference at the end, which gives its slope and its curvature; the end
//   passes when the Newton step along it promises to lower -LL by no more
//   than kEndGain. Where it promises more, the parameter is moved alone to
//   where that step puts it (then a half and a quarter of the way; where the
//   curvature was lost in the noise, the shortest step the slope allows,
//   doubled while -LL falls), and a point lower by more than kEndGain
//   becomes the best, from which the engine goes on; none lower means the
//   end is no optimum. Two evaluations at a sound end.
// - the run-off test: a theta far from its start (FarFromStart) may have run
//   off to where the objective no longer depends on it (an EC50 far above
//   every concentration, a peripheral volume at e^-9), where its slope is 0
//   without an optimum. Each is moved by max(1, its size) both ways; where
//   -LL changes by no more than kNoDependence one way, it is tried back at
//   its start: a point lower there by more than kEndGain becomes the best,
//   and otherwise the end is no optimum.
#include <functional>
#include <string>
#include <vector>

#include "engine/EndVerdict.h"

// The most -LL that the Newton step along the parameter may promise at an
// end that passes, and the least fall that a point found by a probe must
// give to count as lower: far above what noise promises (the noise over the
// curvature, a small fraction of the noise itself), well below a fit's
// tolerance of 0.05.
constexpr double kEndGain = 0.01;

// What a check of an end found: a lower point it stored as the best (drop >
// 0, the fall of -LL: the engine goes on from it), or the fault of an end
// that fails it (fault.finding empty: the end passes).
struct EndTest {
  double drop = 0;
  EndFault fault;
};

// An end to probe, in the minimiser's coordinates.
struct EndProbe {
  int n = 0;
  std::vector<double> ybest;  // the end
  double best = 0;            // the objective there
  double rnoise = 0;          // the objective's relative noise
  double noise = 0;           // and its absolute noise at the end
  // The objective at y (its value may be not finite where y is unusable).
  std::function<double(std::vector<double>&)> objective;
  // y, of objective f, becomes the engine's best point.
  std::function<void(const std::vector<double>&, double)> keep;
  // The name of the minimisation whose end this is, for the console and the
  // warning: "direct minimisation".
  std::string where;
};

// The slope test along the parameter whose entry of gradient (the
// minimiser's last, n entries) times its typical size promises most.
EndTest EndSlopeTest(const EndProbe& p, const double* gradient, const double* typical);

// The slope test along every parameter: a central difference in each, and
// the one whose Newton step promises most is the one tested. For an
// objective cheap enough that 2n evaluations at an end cost little beside
// the fit, where the gradient's promise at the typical sizes may point at
// the wrong parameter: a log-scaled theta near 0 takes a typical size of
// 0.01, so its slope counts for a hundredth of one at 1.
EndTest EndSlopeTestAll(const EndProbe& p, const double* typical);

// The run-off test of the first ntheta entries against their start y0 (the
// minimiser's coordinates).
EndTest EndRunOffTest(const EndProbe& p, const std::vector<double>& y0, int ntheta);
