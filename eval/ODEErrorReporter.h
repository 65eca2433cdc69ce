#pragma once
// Turns the ODE solvers' return codes into per-subject reports in
// "integration_errors.txt" while a final-output phase has switched handling
// on: what was being computed, the replicate, the subject and the time, each
// return code explained once per process, each subject reported once per
// location.
#include <cstdio>
#include <set>
#include <string>

#include "mutil/Subject.h"

class ODEErrorReporter {
 public:
  explicit ODEErrorReporter(const char* fileName);
  ~ODEErrorReporter();
  ODEErrorReporter(const ODEErrorReporter&) = delete;
  ODEErrorReporter& operator=(const ODEErrorReporter&) = delete;

  void Dismiss();
  void WriteRepNumber() { writeRepNumber = true; }
  void IgnoreRepNumber() { writeRepNumber = false; }
  void SetReplicate(int r);
  void SetODEErrorLocation(std::string text);
  bool CheckStderrODEWritten() const { return stderrWritten; }
  // The report file, opened first when none is open; null when that fails.
  std::FILE* getFile();
  // Reports one solver return: the solver's name, its return code, the
  // too-close warning flag, the time reached and the target time.
  void HandleRC(const char* name, int rc, int warn, double t, double tout);

  bool dismissed = false;
  bool writeRepNumber = false;
  bool stderrWritten = false;
  int replicate = 0;
  std::string location;
  std::string fileName;
  std::FILE* file = nullptr;

 private:
  bool OpenFile();
  void WriteToFile(const std::string& text);
};

extern ODEErrorReporter reporter;
// Subjects reported since the last change of location or replicate.
extern std::set<SubjectId> writtenSubjects;
// Return codes explained in this process (1 stands for the too-close warning).
extern std::set<int> writtenDescriptions;

// Switches of the engine bridge that the reporter obeys.
extern int handlingOdeErrors;
extern bool ODEStdErrWrite;
