/*
 * Keeps the engine log as a chain of nested blocks: constructing an EngineLog opens the file and
 * makes that object current, and destroying it closes the file and brings back the block it was
 * opened inside. The writer registered under ENGINE_LOG_UNIT passes its lines to whichever block
 * is current and drops them when there is none. Blocks must therefore end in the reverse order of
 * their opening, as scoped objects do.
 */
#include "engine/EngineLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/TemporaryFiles.h"
#include "engine/EngineFatal.h"
#include "engine/EngineMpi.h"
#include "engine/EngineStartFiles.h"
#include "ode/SolverShared.h"

namespace {

EngineLog* current = nullptr;
// Whether this process has begun a log (engine/EngineFatal.h).
bool begun = false;

void WriteLogLine(const std::string& line) {
  if (current) current->Line(line);
}
void FlushLog() {
  if (current && current->File()) std::fflush(current->File());
}

}  // namespace

EngineLog* OpenEngineLog() { return current; }

bool EngineLogBegun() { return begun; }

void EngineLogFailure(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error: cannot %s the engine log \"%s\": %s\n", what, ENGINE_LOG_FILE,
               std::strerror(errno));
  std::fflush(stderr);
  RemoveTemporaryFiles();  // the tables begun: an MPI abort runs no exit handler
  EngineMpiAbort(1);
  std::exit(1);
}

EngineLog::EngineLog(bool fresh, bool lenient) : m_lenient(lenient) {
  m_file = std::fopen(EngineLogPath(fresh).c_str(), fresh ? "w" : "a");
  if (!m_file) EngineLogFailure("open");
  if (fresh) begun = true;
  static bool registered = false;
  if (!registered) {
    RegisterUnitWriter(ENGINE_LOG_UNIT, WriteLogLine, FlushLog);
    registered = true;
  }
  m_outer = current;
  current = this;
}

EngineLog::~EngineLog() {
  current = m_outer;
  // The error flag is read before fclose, which ends the stream; fclose can fail by itself when
  // the last buffered lines cannot be written.
  const bool bad = std::ferror(m_file) != 0;
  const bool closeFailed = std::fclose(m_file) != 0;
  if ((bad || closeFailed) && !m_lenient) EngineLogFailure("write");
}

void EngineLog::Line(const std::string& text) {
  if (m_failed) return;
  if (std::fputs(text.c_str(), m_file) < 0 || std::fputc('\n', m_file) == EOF) {
    if (!m_lenient) EngineLogFailure("write");
    m_failed = true;
  }
}
