#include "engine/EngineFatal.h"

#include <cstdio>

#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "ode/FortranFormat.h"

void LogFatalReason(const std::vector<fortfmt::Record>& lines) {
  if (myid != 0 || !EngineLogBegun()) return;
  // Lenient: the run ends anyway, and its message should be the reason's,
  // not that of a log that cannot be written.
  EngineLog log(false, true);
  log.Record(fortfmt::Record().Text("Fatal error:"));
  for (const fortfmt::Record& line : lines) log.Record(line);
}

void EngineCannotGoOn(const std::vector<fortfmt::Record>& lines) {
  std::fflush(stdout);
  for (const fortfmt::Record& line : lines) line.Write(stdout);
  std::fflush(stdout);
  LogFatalReason(lines);
  throwmodelexception_();
}
