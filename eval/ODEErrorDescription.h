#pragma once
// Explanations of the ODE solvers' return codes, by the solver family of the
// ODE level in use.
#include <string>

// The explanation of return code `rc` at ODE level `level` (1, 2, 4, 5 the
// LSODE/LSODA family, 3 Runge-Kutta-Verner, 7 Dormand-Prince; other levels
// have none), with `maxSteps` inserted where the text names the step limit.
std::string OdeErrorDescription(int level, int rc, int maxSteps);

// The step limit a solver of ODE level `level` works to when the run's
// /nmxstep is `nmxstep`: the value itself when positive; for 0 each solver's
// own default (5000 steps for LSODE and LSODA, 100000 steps for
// Dormand-Prince, the run's default of 50000 function evaluations for
// Runge-Kutta-Verner, which would otherwise run without a limit).
int StepLimitInForce(int level, int nmxstep);
