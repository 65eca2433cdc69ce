#pragma once
// Explanations of the ODE solvers' return codes, by the solver family of the
// ODE level in use.
#include <string>

// The explanation of return code `rc` at ODE level `level` (1, 2, 4, 5 the
// LSODE/LSODA family, 3 Runge-Kutta-Verner, 7 Dormand-Prince; other levels
// have none), with `maxSteps` inserted where the text names the step limit.
std::string OdeErrorDescription(int level, int rc, int maxSteps);
