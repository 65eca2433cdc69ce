#pragma once
// The warning of an estimation that ended without converging: one line on
// the standard error stream, by the engine's return code.
#include <string>

// What ended a fit at an iteration limit (code 4): the limit of major
// iterations, the restarts of method 5's minimiser, when that limit did (0
// when the iteration limit /n did), and the minimiser iterations of the run.
struct IterationLimitEnd {
  int majorCap = 0;
  int iterations = 0;
  bool solverTolerances = true;  // the model is integrated to /rtol and /atol
};

// The warning line (with its line end) for an engine's return code and the
// iteration limit of the run; empty for an evaluation-only run (0) and for a
// converged one (1, 2, 3). A fit ended by the restarts' limit is told so,
// since raising /n would not help it.
std::string ConvergenceWarning(int returnCode, int iterationLimit,
                               const IterationLimitEnd& end = IterationLimitEnd());

// Writes that line, if any, to the standard error stream.
void WarnIfNotConverged(int returnCode, int iterationLimit,
                        const IterationLimitEnd& end = IterationLimitEnd());
