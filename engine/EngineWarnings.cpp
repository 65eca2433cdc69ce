// Warnings of an engine about its fit: printed once (by the first process)
// on the standard error stream, appended to the engine log, and kept for the
// text report, which repeats them.
#include <cstdio>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineStartFiles.h"
#include "engine/GlobalVariables.h"

void EngineWarning(const std::string& text) {
  if (myid != 0) return;
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s\n", text.c_str());
  std::fflush(stderr);
  {
    EngineLog log(false, true);
    log.Line("Warning: " + text);
  }
  global_variables.enginewarnings.push_back(text);
}

void RecordRunWarning(const std::string& text) {
  if (myid != 0) return;
  // A run without an engine (the built-in sampler, a model without thetas)
  // has no log to add to, and gets none.
  if (std::FILE* f = std::fopen(EngineLogPath(false).c_str(), "r")) {
    std::fclose(f);
    EngineLog log(false, true);
    log.Line("Warning: " + text);
  }
  global_variables.enginewarnings.push_back(text);
}

std::vector<std::string> getenginewarnings() { return global_variables.enginewarnings; }
