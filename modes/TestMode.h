#pragma once
#include <functional>
#include <vector>

// The test mode's objective of the fixed effects for models that allow a
// Gaussian fit: minus the summed log-likelihood of all subjects at the given
// thetas (the first nThetaMinusSigma entries replace their fixed effects for
// the evaluation and are put back afterwards).
void PREDTHETA(double* theta, double* value);

// The steps of the test mode: each iteration evaluates the objective at
// theta and at theta + 0.02 along each of the first nMoved entries, and moves
// those entries 0.02 against the forward-difference gradient (a step of
// Euclidean length 0.02). A zero gradient takes no step; the entries after
// the first nMoved never change.
void SteepestDescent(std::vector<double>& theta, int nMoved,
                     const std::function<void(double*)>& objective,
                     int iterations);
