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
#include <string>
#include <vector>

struct TemporaryFileSlot;

class RecordLock {
 public:
  // Waits until no other run holds the lock of any of the files, then holds
  // them all. A lock file that cannot be made ends the run as a result file
  // that cannot be written does; a file system without locks gets a warning
  // and the run goes on unlocked.
  explicit RecordLock(const std::vector<std::string>& files);
  ~RecordLock() { Release(); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  // Releases every lock held (also done by the destructor).
  void Release();

 private:
  struct Held {
    int fd;
    std::string path;         // the lock file
    TemporaryFileSlot* slot;  // its name in the process's temporary files
  };
  std::vector<Held> held_;
};
