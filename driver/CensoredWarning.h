#pragma once
// The warning at the start of an estimation whose method leaves censored
// observations (below the quantification limit) out of its likelihood: one
// line on the standard error stream saying how many it leaves out and which
// methods count them (engine/CensoredObservations.h decides). A method that
// counts them counts those of every subject, also of one without a
// quantified observation.
#include <string>

// The warning line (with its line end) for method `method` that counts
// censored observations (counted) or not, with `censored` of them in all;
// empty when the method leaves none out.
std::string CensoredWarning(int method, bool counted, int censored);

// Writes that line, if any, for the run the engine sizing prepared (first
// process only).
void WarnOfCensoredObservations(int method);
