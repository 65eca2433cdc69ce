#pragma once
// The engine log "tarvex7engine.log": the first process starts it afresh when
// an engine starts, and every later block opens it for appending, writes its
// lines and closes it (beside its name until the run's start is accepted,
// engine/EngineStartFiles.h). A log that cannot be opened or written ends the run
// (status 1, the whole MPI job with it).
#include <cstdio>
#include <string>

#include "ode/FortranFormat.h"

#include "engine/EngineSizing.h"  // ENGINE_LOG_FILE
// The output unit under which the ODE error explanations reach the open log.
constexpr int ENGINE_LOG_UNIT = 10;

class EngineLog {
 public:
  // Opens the log: fresh discards what it held, otherwise lines are appended.
  // A lenient log does not end the run when a write fails: it skips the rest
  // of the block and closes the file.
  explicit EngineLog(bool fresh = false, bool lenient = false);
  ~EngineLog();  // closes it
  EngineLog(const EngineLog&) = delete;
  EngineLog& operator=(const EngineLog&) = delete;

  void Line(const std::string& text);
  void Record(const fortfmt::Record& r) { Line(r.Str()); }
  void Empty() { Line(""); }
  std::FILE* File() { return m_file; }

 private:
  std::FILE* m_file = nullptr;
  EngineLog* m_outer = nullptr;
  bool m_lenient = false;
  bool m_failed = false;
};

// The log while a block holds it open (null otherwise).
EngineLog* OpenEngineLog();
// The orderly end of the run when the log cannot be written.
[[noreturn]] void EngineLogFailure(const char* what);
