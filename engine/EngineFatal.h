#pragma once
// The engine's fatal end: an engine routine that cannot go on says why on
// the console and in the engine log, where the run's last message ("The
// numerical engine cannot go on (see the engine log for details)") sends
// the user, and then ends the run through throwmodelexception_.
#include <string>
#include <vector>

#include "ode/FortranFormat.h"

// Appends "Fatal error:" and the records to the engine
// log, from the first process once it has begun a log; nothing otherwise
// (another process, or a run with no engine started, such as a simulation
// whose solver fails).
void LogFatalReason(const std::vector<fortfmt::Record>& lines);

// Whether this process has begun an engine log: the reason of a fatal end
// is then in it.
bool EngineLogBegun();

// Every process that calls it writes the records to the standard output;
// the first also logs them (LogFatalReason). Then the run ends
// (throwmodelexception_).
[[noreturn]] void EngineCannotGoOn(const std::vector<fortfmt::Record>& lines);
