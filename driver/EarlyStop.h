#pragma once
// Early stop: a user asks a running estimation to stop by creating the file
// "stop.txt" in the working directory. While an engine wants to be stoppable a
// watcher thread looks for the file once a second and raises a process-wide
// flag; the subject interpreter checks the flag before every instruction.
#include <atomic>

// Thrown by CheckForStop when a stop was requested; the subject runs catch it.
struct EarlyStopException {};

namespace earlystop_detail {
extern std::atomic<bool> stop;
[[noreturn]] void StopNoticeAndThrow();
}  // namespace earlystop_detail

// Starts the watcher thread (callers test IsStopOn first).
void StopOn();
// Stops and joins the watcher and forgets any stop request.
void StopOff();
bool StopRequested();
// True while "stop.txt" exists in the working directory (the watcher's test,
// for an engine that looks for the file itself between its iterations).
bool StopFileExists();
bool IsStopOn();
// Sets the stop flag and behaves like CheckForStop, so it always throws.
[[noreturn]] void StopNow();

// Returns when no stop is requested; otherwise prints "\nRequested early
// stop\n" (once per process) and throws EarlyStopException. The fast path is
// one atomic load and a branch.
inline void CheckForStop() {
  if (earlystop_detail::stop.load()) earlystop_detail::StopNoticeAndThrow();
}

// At the start of an estimation run: a "stop.txt" left from an earlier run
// would stop this one at its first iteration, so its presence is reported on
// the standard error stream (a warning; the run goes on).
void WarnOfLeftoverStopFile();

// Bridge forwards for the engines.
void stopon_();
void stopoff_();
int stoprequested_();
int isstopon_();
void stopnow_();
int stopfileexists_();
