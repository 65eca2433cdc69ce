#pragma once
// Helpers of the engine's log reports.
#include <string>
#include <vector>

// An engine name as its 20-character field: up to 20 characters (or up to a
// NUL), padded with blanks; Trimmed drops the trailing blanks.
std::string EngineName20(const char* name);
std::string Trimmed(const std::string& text);

// The ODE failures of all processes, gathered on the first process: each
// process's odeerrorindex by rank, and the largest numprintederrors with the
// rank that holds it. Every process must call it; only the first process's
// result is meaningful.
struct OdeFailures {
  std::vector<int> codes;
  int maxpair[2] = {0, 0};
  // True when some process had a failure (a negative code).
  bool Any() const;
};
OdeFailures CollectOdeFailures();
// After a collecting report: every process clears odeerrorindex and all meet
// at a barrier.
void EndOdeCollection();

// The body of reportodeerrors for n codes (the log must be open).
void ReportOdeErrorCodes(const int* codes, int n, int phase, const int* maxpair);
// The count of ODE failure reports of the run starts again from 0 (a new run
// in the same process).
void ResetOdeErrorReportCount();
