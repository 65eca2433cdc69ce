#pragma once
// The warning of an estimation that ended without converging: one line on
// the standard error stream, by the engine's return code.
#include <string>

// The warning line (with its line end) for an engine's return code and the
// iteration limit of the run; empty for an evaluation-only run (0) and for a
// converged one (1, 2, 3).
std::string ConvergenceWarning(int returnCode, int iterationLimit);

// Writes that line, if any, to the standard error stream.
void WarnIfNotConverged(int returnCode, int iterationLimit);
