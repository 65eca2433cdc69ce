#include "engine/EngineFatal.h"

#include <cstdio>

#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "ode/FortranFormat.h"

void LogFatalReason(const std::vector<std::string>& lines) {
  if (myid != 0 || !EngineLogBegun()) return;
  // Lenient: the run ends anyway, and its message should be the reason's,
  // not that of a log that cannot be written.
  EngineLog log(false, true);
  log.Record(fortfmt::Record().Text("Fatal error:"));
  for (const std::string& line : lines) log.Record(fortfmt::Record().Text(line));
}

void EngineCannotGoOn(const std::vector<std::string>& lines) {
  std::fflush(stdout);
  for (const std::string& line : lines) fortfmt::Record().Text(line).Write(stdout);
  std::fflush(stdout);
  LogFatalReason(lines);
  throwmodelexception_();
}
