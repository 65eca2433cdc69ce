#pragma once
// The temporary files of one process (staged result files, folder probes,
// files of the run before set aside, lock files): each is named here before
// it is created and forgotten once it is renamed into place or removed, so
// that every end of the process can remove the ones still there. The list
// can be read from a signal handler: it lives in storage that is never
// freed, and a signal handler only reads it and calls unlink, link and
// rename. Each name is also written to the run's journal, when it keeps one
// (driver/RunJournal.h), for a later run to remove what a kill left; every
// end that removes the files removes the journal last.
//
// Names are added to and taken out of the list by the main thread only:
// two threads that add names at once can both chain a new block of slots,
// and one of the blocks is then lost to the handlers. Other threads (one a
// library started) may only be interrupted by a handler that reads it.
#include <signal.h>

#include <string>

// The hidden name beside path that every process shares:
// ".<name>.<suffix>" in the folder of path (".out.csv.lock" beside
// "out.csv").
std::string HiddenFileBeside(const std::string& path, const std::string& suffix);
// The hidden name beside path under which this process keeps a file of its
// own while it works: ".<name>.<process id>.<kind>" in the folder of path
// (".out.txt.4242.tmp" for a result being written, ".fort.27.4242.old" for a
// file of the run before set aside); a later try, when that name is taken,
// adds its number to the id (".out.txt.4242-1.tmp"). Every temporary file a
// run makes is named so; only a run killed outright (SIGKILL, a power cut)
// can leave one behind, until the next run in its folder removes it
// (driver/KilledRuns.h).
std::string ProcessFileBeside(const std::string& path, const std::string& kind,
                              int attempt = 0);

// A name in the list; null when the path is too long to be kept (the
// file is then still removed by its owner, but not by a signal handler).
struct TemporaryFileSlot;

// Adds path to the list. Call before the file is created.
TemporaryFileSlot* NameTemporaryFile(const char* path);
// Adds a lock file that the process holds (driver/RecordLock.h): removed as
// a temporary file by every end of the process; a later run removes one
// that a kill left only when no other run holds it.
TemporaryFileSlot* NameLockFile(const char* path);
// Adds a file of the run before that is about to be renamed from original
// to aside (or given aside as a second name). An end of the process puts it
// back under original, unless a file of that name is there (one the process
// made meanwhile, or the file itself): then aside is removed. Call before
// the rename; null when a path is too long.
TemporaryFileSlot* NameSetAsideFile(const char* aside, const char* original);
// Takes the name out of the list (the file was renamed or removed; a file
// set aside is then left where it is). Null is allowed. The last name out
// takes the run's journal with it (driver/RunJournal.h).
void ForgetTemporaryFile(TemporaryFileSlot* slot);
// Whether the list names any file.
bool TemporaryFilesNamed();
// Removes every file of the list (putting back the files set aside) and
// empties it, then removes the run's journal.
void RemoveTemporaryFiles();

// From the call on, every end of the process removes the files of the
// list: an exit (the list is emptied by an exit handler, registered once
// however often this is called), and SIGHUP (a closed terminal or ssh
// session), SIGINT, SIGQUIT, SIGTERM and the other signals that end a
// process by default (SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU at a
// CPU-time limit), which then end the process by the same signal, as if it
// had not been caught, so that the shell or batch system that started the
// run sees it killed by the signal; SIGQUIT and SIGXCPU without a core file.
// A signal that the process was started ignoring (a background job's
// SIGINT, SIGHUP under nohup) stays ignored. The profiling timers' SIGPROF
// and SIGVTALRM are left as they are, so that a sampling profiler loaded
// with the program keeps its handler. An end that runs no exit handler (an
// MPI job's abort) removes them itself first (RemoveTemporaryFiles).
void RemoveTemporaryFilesAtEveryEnd();

// For a process of an MPI job: from the call on, an end by a signal waits
// half a second after removing the files before the process ends. A
// launcher that ends a job (mpirun at Ctrl-C or SIGTERM) sends every process
// SIGTERM and, as soon as one of them has ended, SIGKILL to the others, a
// few milliseconds later: without the wait, a process that ended at once
// would let that SIGKILL strike the others before they had removed their
// files. A SIGKILL that comes within the wait strikes a process whose files
// are gone.
void WaitForTheJobBeforeEndingBySignal();

// While an object lives, the signals above are held back: blocked in the
// calling thread, and a handler that runs meanwhile in another thread (one a
// library started) removes nothing and lets its signal wait. When the last
// hold ends, the signal takes its course (the files removed, the process
// ended by it). So the renames of a set of results that belong together, and
// the time a record lock is held, are cut apart by nothing but SIGKILL.
// Holds may nest; only the main thread takes them. A hold begun after a
// handler has started to end the process waits for that end.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t m_before;  // the thread's signal mask before
};

// Blocks the signals above in the calling thread for good: a helper thread
// calls it first, so that the signals reach the main thread, whose holds
// (TerminationSignalsHeld) they respect.
void LeaveTerminationSignalsToMainThread();
