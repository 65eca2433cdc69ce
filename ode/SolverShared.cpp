/*
 * Routes solver text to numbered outputs and builds the failure messages on top of that routing. A
 * line goes to standard output, to the message file or to a writer looked up in one process-wide
 * table, and a flush takes the same path. The explanation of a return code uses this routing,
 * while the fatal notice goes straight to stderr. A writer must be registered before the first
 * line for its unit, since earlier lines are not kept.
 */
#include "ode/SolverShared.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/EngineRoutines.h"
#include "ode/FortranFormat.h"
#include "ode/MessageUnit.h"

namespace {

// Built on first use, so registering from another file's static initialiser works.
std::map<int, std::pair<UnitLineWriter, UnitFlusher>>& Writers() {
  static std::map<int, std::pair<UnitLineWriter, UnitFlusher>> writers;
  return writers;
}

// Opens for reading, so an existing but unreadable file counts as absent.
bool FileExists(const char* name) {
  std::FILE* f = std::fopen(name, "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void StderrRecord(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

void WriteUnitLine(int unit, const std::string& line) {
  if (unit == 6) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
  } else if (unit == odemsg::kUnit) {
    odemsg::WriteLine(line);
  } else {
    auto it = Writers().find(unit);
    if (it != Writers().end() && it->second.first) it->second.first(line);
  }
}

void FlushUnit(int unit) {
  if (unit == 6) {
    std::fflush(stdout);
  } else if (unit == odemsg::kUnit) {
    odemsg::Flush();
  } else {
    auto it = Writers().find(unit);
    if (it != Writers().end() && it->second.second) it->second.second();
  }
}

// A second registration replaces the first. Units 6 and odemsg::kUnit are tested before the table,
// so an entry for them has no effect.
void RegisterUnitWriter(int unit, UnitLineWriter writer, UnitFlusher flusher) {
  Writers()[unit] = {writer, flusher};
}

std::string SolverWorkingDirectory() {
  std::vector<char> buf(4096);
  // Any failure doubles the buffer, from 4096 up to 1048576 bytes; the ninth failed try returns an
  // empty string.
  while (!getcwd(buf.data(), buf.size())) {
    if (buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
  std::string dir(buf.data());
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  return dir;
}

void executionfailswrite() {
  const bool haveReport = FileExists("integration_errors.txt");
  using fortfmt::Record;
  StderrRecord(Record().Text("Execution failed due to integration error.").Str());
  StderrRecord(Record().Text("The ODE error outputs are located at").Str());
  const std::string dir = SolverWorkingDirectory();
  StderrRecord(Record().Text(dir).Text("/fort.27").Str());
  if (haveReport) {
    StderrRecord(Record().Text("and").Str());
    StderrRecord(Record().Text(dir).Text("/integration_errors.txt").Str());
  }
  std::fflush(stderr);
}

void odecodeexplanation(int* icode, int* iunit) {
  WriteUnitLine(*iunit, fortfmt::Record().Text("Error code =").Int(*icode).Str());
  FlushUnit(*iunit);
  // Zero filling means an untouched buffer yields an empty text, which still writes an empty line.
  std::vector<char> buf(2048, '\0');
  int len = static_cast<int>(buf.size());
  getodeerrordescription_(icode, buf.data(), &len);
  // The text ends at the first NUL; a buffer without one holds no text.
  const void* nul = std::memchr(buf.data(), '\0', buf.size());
  std::string text = nul ? std::string(buf.data()) : std::string();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // One formatted record; its embedded line breaks make it several lines.
  WriteUnitLine(*iunit, text);
}

void EvaluateOnTrajectory(OdeRhs fcn, long* neq, double* x, double* y, double* f) {
  int on = 1;
  setontrajectory_(&on);
  fcn(neq, x, y, f);
  // The flag ends at 0 whatever it was before the call.
  on = 0;
  setontrajectory_(&on);
}
