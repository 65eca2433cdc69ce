#pragma once
// Early stop: a user asks a running estimation to stop by creating the file
// "stop.txt" in the working directory. While an engine wants to be stoppable a
// watcher thread looks for the file ten times a second and raises a process-wide
// flag; the subject interpreter checks the flag before every instruction.
#include <atomic>
#include <string>
#include <utility>

// Thrown by CheckForStop when a stop was requested; the subject runs catch it.
struct EarlyStopException {};

namespace earlystop_detail {
extern std::atomic<bool> stop;
[[noreturn]] void StopNoticeAndThrow();
}  // namespace earlystop_detail

// Looks for "stop.txt" at once (a file there sets the flag before it
// returns), then starts the watcher thread (callers test IsStopOn first).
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

// Returns when no stop is requested; otherwise gives the notice
// (AnnounceStop) and throws EarlyStopException. The fast path is one atomic
// load and a branch.
inline void CheckForStop() {
  if (earlystop_detail::stop.load()) earlystop_detail::StopNoticeAndThrow();
}

// The stop.txt there now (as it is: touching it again or creating it anew
// makes another) is passed over by the watcher and NewStopFileExists until
// ForgetPassedOverStopFile: the request that ended SAEM's iterations is not
// one to end its final pass. Both are called while the watcher is off.
void PassOverStopFileAsItIs();
void ForgetPassedOverStopFile();
// "stop.txt" exists and is not the file passed over.
bool NewStopFileExists();

// The notice of a stop request: "\nRequested early stop\n", then, when the
// engine has said so, the line "Stop request seen <where>: <what follows>."
// It is printed once per fit, by the first process of a job only, at the
// first point where this process meets the request (a subject abandoned, or
// the engine's collective check); every process records where it was.
using StopDescription = std::pair<std::string, std::string>;  // where, what follows
// The engine's description of the phase a stop request would end (called
// when the notice is due; null: no such line).
void SetStopDescriber(StopDescription (*describe)());
void AnnounceStop();
// A request after the one seen, which the engine honours in a later phase
// (SAEM's final likelihood pass, after a request ended its iterations): the
// notice of the phase now, in the same words, once; AnnounceStop when no
// request was seen yet.
void AnnounceLaterStop();
// A fit begins: no notice given, no stop seen.
void ForgetStopNotice();
// Where the stop of this fit was seen and what followed ("" when none was),
// and where a later request was seen and what followed it ("" when none).
const StopDescription& StopSeen();
const StopDescription& LaterStopSeen();

// A likelihood that a stop request left uncomputed (a NaN in the engine's
// state), as the report, the engine log and the console all write it.
inline constexpr const char kLikelihoodNotComputed[] =
    "(not computed: the fit was stopped on request)";

// At the start of an estimation run: a "stop.txt" left from an earlier run
// would stop this one at its first iteration, so its presence is reported on
// the standard error stream (a warning; the run goes on).
void WarnOfLeftoverStopFile();
// The same for the folders of the other processes of an MPI job, whose
// stop.txt stops the whole job as well: called by every process at once, as
// the engine starts MPI; the first process (of the lowest rank) in each
// folder other than the first process's that holds a stop.txt warns on its
// own standard error stream, naming the folder.
void WarnOfLeftoverStopFilesInJob();

// Bridge forwards for the engines.
void stopon_();
void stopoff_();
int stoprequested_();
int isstopon_();
void stopnow_();
int stopfileexists_();
