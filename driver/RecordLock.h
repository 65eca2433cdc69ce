#pragma once
// Runs that extend the same record files at once (bootstrap replicates
// started together in one folder) take turns. A record file is extended by
// copying it, appending to the copy and renaming the copy over it
// (driver/ResultFile.h, StagedAppend); two runs doing that at the same time
// would each copy the file without the other's row, and the later rename
// would drop the earlier run's row. A RecordLock held from before the copies
// until after the renames makes the runs take turns, so every row is kept,
// and the runs' rows stand in the same order in every file of the set.
//
// The lock of a file is an exclusive flock on a hidden lock file beside it
// (".out.csv.lock" for out.csv, beside the file a link leads to), removed
// when the lock is released; a run that ends while holding it releases it
// with its end. Several files are locked in one order (of their lock files'
// full paths) in every run, so that two runs never wait for each other.
// The lock file is only read: an existing one is opened read-only, so one
// left by another user serves as long as it can be read.
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TemporaryFileSlot;
class TerminationSignalsHeld;

// A lock file held by this process: the exclusive lock of fd on the file at
// path, named among the process's temporary files (NameLockFile) while it is
// held, so that every end of the process removes it.
struct HeldLockFile {
  int fd = -1;
  std::string path;
  TemporaryFileSlot* slot = nullptr;
};

enum class LockFileOutcome {
  Held,        // the lock is this process's
  Busy,        // another process holds it (only when not waiting)
  CannotOpen,  // the lock file cannot be made or opened (err)
  Unlockable,  // the file system takes no lock (err): nothing is held
};

// Takes the lock of the lock file at path, made when missing, waiting while
// another process holds it (wait; waiting is called once first) or not. A
// lock taken on a file that the process that held it before removed as it
// let go locks nothing, so the file is opened again.
LockFileOutcome TakeLockFile(const std::string& path, bool wait, HeldLockFile& held, int& err,
                             const std::function<void()>& waiting = nullptr);
// Removes the lock file while it is still locked, so that the next process
// to take it makes a new one, and lets go. Nothing when none is held.
void ReleaseLockFile(HeldLockFile& held);

class RecordLock {
 public:
  enum Wait { WaitForOthers, OnlyIfFree };
  // Waits until no other run holds the lock of any of the files, then holds
  // them all. A run that has to wait says so once on the standard error
  // stream, naming the file and its lock; the wait can be interrupted as
  // any (Ctrl-C, SIGTERM). Once all are held, the terminating signals are
  // held back until Release (driver/TemporaryFiles.h), so that a signal
  // ends the run only after its files are extended and the locks let go,
  // and the results that a killed run had begun to move into place are put
  // in order first (driver/KilledRuns.h), before the files are copied. A
  // lock file that cannot be made or opened ends the run naming it; a file
  // system without locks gets a warning and the run goes on unlocked.
  //
  // OnlyIfFree takes the locks only when no other run holds any of them,
  // without a word: Held() tells.
  explicit RecordLock(const std::vector<std::string>& files, Wait wait = WaitForOthers);
  ~RecordLock();
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  bool Held() const { return allHeld_; }
  // Releases every lock held (also done by the destructor), then lets a
  // signal held back meanwhile take its course.
  void Release();

  // Whether this process holds the record lock of file.
  static bool HeldHere(const std::string& file);

 private:
  std::vector<HeldLockFile> held_;
  bool allHeld_ = true;
  std::unique_ptr<TerminationSignalsHeld> signalsHeld_;
};

// The lock file of a record file, as its name is shown to the user: beside
// the name given, or, when the name is a symbolic link, the full path beside
// the file it leads to.
std::string RecordLockFileName(const std::string& file);

// Why the lock file of a record file cannot serve (a folder stands in its
// place, it cannot be read), 0 when it can or does not exist yet (its
// folder is checked as the record's own). Only asks: nothing is created.
int RecordLockObstacle(const std::string& file);

// The error line for a lock file that cannot serve, err an errno value.
std::string RecordLockFailureLine(const std::string& file, int err);
