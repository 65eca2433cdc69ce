#pragma once
// Failure reports of the Runge-Kutta solvers in "fort.27". The two solvers
// share one count per process: only the first five failures are reported,
// and the message unit is closed after the fifth.
#include <string>

namespace ode_report {

enum class Solver { kVerner, kDormandPrince };

// Counts the failure and, while fewer than five were reported, writes the
// file header (first report only), the case line and the "Computation
// stopped" line. Returns false when nothing more is to be written.
bool Begin(Solver solver);
// The explanation of the return code (odecodeexplanation to unit 27).
void Explain(int code);
// "<NAME> original error message: " and the failure message, the message
// held in a 100-character field and written without trailing blanks.
void OriginalMessage(const char* name, const std::string& message);
// The three count lines, each value truncated to an integer.
void Counts(double successful, double failures, double evaluations);
// The closing blank record; flushes, and closes the unit after the fifth.
void End();

}  // namespace ode_report
