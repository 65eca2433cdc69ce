/*
 * Decides which solver returns deserve a report and appends those reports to a text file.
 * FinishInterval in the ODE driver passes returns to HandleRC, which filters them by the bridge's
 * switches and the return code, skips subjects already in writtenSubjects, then builds the text
 * and writes it in one piece. SetReplicate and SetODEErrorLocation empty that set, so the same
 * subject can be reported again in the next replicate or phase.
 */
#include "eval/ODEErrorReporter.h"
#include "eval/ODEErrorReporterSubject.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "MUtil.h"
#include "engine/EngineRoutines.h"
#include "ode/SolverShared.h"

// Objects of one file are constructed in this order and destroyed in reverse, so both sets outlive
// the reporter.
std::set<SubjectId> writtenSubjects;
std::set<int> writtenDescriptions;
ODEErrorReporter reporter("integration_errors.txt");

namespace {

std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// With entry 3 at -1 the subject is named by entry 4 alone; otherwise every entry other than -1 is
// listed in order. Entries {2, -1, -1, 5, 7} give the texts of 2, 5 and 7 separated by commas.
// Both branches open the quote that the return statement closes.
std::string SubjectLine(const SubjectId& id, double t) {
  std::string line;
  if (id.data[3] == -1) {
    line = "Subject ID = '" + ReporterIdText(id.data[4]);
  } else {
    line = "Subject IDs = '";
    bool first = true;
    for (int level = 0; level < 5; ++level) {
      if (id.data[level] == -1) continue;
      if (!first) line += ", ";
      line += ReporterIdText(id.data[level]);
      first = false;
    }
  }
  return line + "'" + " Time = " + Format("%g", t) + "\n";
}

std::string Description(int rc) {
  std::vector<char> buf(2048, '\0');
  int len = static_cast<int>(buf.size());
  getodeerrordescription_(&rc, buf.data(), &len);
  // The length is bounded because a text that fills the buffer has no terminator.
  return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

}  // namespace

ODEErrorReporter::ODEErrorReporter(const char* name) : fileName(name ? name : "") {}

ODEErrorReporter::~ODEErrorReporter() { Dismiss(); }

void ODEErrorReporter::Dismiss() {
  dismissed = true;
  if (file) std::fclose(file);
  // Cleared so that a second Dismiss, such as the destructor's, does not close the file twice.
  file = nullptr;
}

void ODEErrorReporter::SetReplicate(int r) {
  replicate = r;
  writtenSubjects.clear();
}

void ODEErrorReporter::SetODEErrorLocation(std::string text) {
  location = std::move(text);
  writtenSubjects.clear();
}

// The file is opened for appending: the driver removes an old file once at
// start-up, and the processes of an MPI job that share a working directory
// must not truncate each other's reports.
bool ODEErrorReporter::OpenFile() {
  if (!file) file = std::fopen(fileName.c_str(), "a");
  return file != nullptr;
}

std::FILE* ODEErrorReporter::getFile() {
  OpenFile();
  return file;
}

// Each report goes out whole and is flushed at once, so that the reports of
// several processes never interleave within a report.
void ODEErrorReporter::WriteToFile(const std::string& text) {
  if (!OpenFile()) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

void ODEErrorReporter::HandleRC(const char* name, int rc, int warn, double t,
                                double tout) {
  // A positive code counts as success and goes on only with the too-close flag: code 2 with warn 0
  // ends here, while 2 with warn 1 and -4 with either flag continue.
  if (dismissed || (rc > 0 && warn != 1) || NeedHandleODEErrors() != 1) return;

  // This notice precedes the subject checks, so it appears even when no subject is current.
  // stderrWritten limits it to one and is also what odeerroroccurred_ answers from.
  if (!stderrWritten && NeedWriteStderrODEErrors() != 0 && rc <= 0) {
    std::fputs("ODE solver reported errors for final solution. See ODE error file ", stderr);
    const std::string dir = SolverWorkingDirectory();
    if (!dir.empty()) {
      std::fputs(("\n" + dir + "/integration_errors.txt\n").c_str(), stderr);
    } else {
      std::fputs("'integration_errors.txt' for details.\n", stderr);
    }
    stderrWritten = true;
  }

  // Without a current subject there is nothing to name; the subject table is
  // only read for a valid subject number.
  SubjectId id{{-1, -1, -1, -1, -1}};
  const bool haveSubject = ReporterCurrentSubject(&id);
  if (haveSubject && writtenSubjects.count(id)) return;
  if (!OpenFile()) {
    std::fputs("Cannot open file 'integration_errors.txt'.\n", stderr);
    // Stops all later reports, so the failure to open is announced once and not at every solver
    // return.
    dismissed = true;
    return;
  }
  if (!haveSubject) return;

  std::string text;
  if (!location.empty()) {
    text += rc < 0 ? "ODE errors occurred during " : "ODE warnings occurred during ";
    text += location + "\n";
    // The phase is named only above the first report after SetODEErrorLocation; later reports
    // start with the replicate or the subject.
    location.clear();
  }
  if (writeRepNumber) text += "Replicate = " + std::to_string(replicate) + "\n";
  text += SubjectLine(id, t);
  if (rc < 0) {
    text += "Solver '" + std::string(name) + "' returned error " + std::to_string(rc);
    if (!writtenDescriptions.count(rc)) {
      writtenDescriptions.insert(rc);
      text += ": " + Description(rc);
    }
  } else if (warn == 1) {
    // Seventeen significant digits keep nearly equal times apart: 24 and 24.000000000000004 would
    // both print as 24 with %g.
    const std::string tText = Format("%.17g", t), toutText = Format("%.17g", tout);
    if (writtenDescriptions.count(1)) {
      text += "Warning: T [" + tText + "] was too close to TOUT [" + toutText + "]\n" +
              "For more warnings at the other time points please review fort.27 file in "
              "the same folder.";
      writtenSubjects.insert(id);
    } else {
      writtenDescriptions.insert(1);
      text += "Solver '" + std::string(name) + "' returned Warning: T [" + tText +
              "] was too close to TOUT [" + toutText + "] to start integration.";
    }
  }
  text += "\n";

  // A message already pending is shown on stderr before the report below takes over the message
  // store.
  if (IsErrorMessageSet() && rc < 0) {
    std::fputs(GetErrorMsg(), stderr);
    ClearErrorMsg();
  }
  if (rc < 0) {
    SetErrorMessageWithParams(text.c_str());
    WriteToFile(std::string(GetErrorMsg()) + "\n\n");
    writtenSubjects.insert(id);
  } else if (warn == 1) {
    WriteToFile(text);
  }
  // Leaves the message store empty, so a caller must set its own failure message after this call,
  // as FinishInterval does by calling FailIntegration last.
  ClearErrorMsg();
}
