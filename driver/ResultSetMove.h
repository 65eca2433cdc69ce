#pragma once
// How the complete files of a set of results (driver/ResultFile.h,
// ResultSet) move into place, so that a run killed outright (SIGKILL, a
// power cut) while they move is finished or undone by the next run in its
// folder (driver/KilledRuns.h):
//   1. under the working folder's lock, what killed runs left there is put
//      in order first;
//   2. each existing target is kept under a second, hidden name
//      (ProcessFileBeside, "old"): a second link, or on a file system
//      without them the target renamed;
//   3. the set is written to the run's journal (driver/RunJournal.h) and
//      through to the disk;
//   4. each complete file takes its name, in the order the files were
//      committed;
//   5. the second names are removed, and the journal notes the set whole.
// The terminating signals are held back meanwhile (a signal then ends the
// run once all are in place). When a file cannot be kept aside or moved,
// every file moved before it is put back as it was (one that did not exist
// is removed) and the temporary files are removed.
#include <string>
#include <vector>

struct TemporaryFileSlot;

// A complete file of a set, waiting for its name; or, with no temporary
// file, an earlier run's file that the set removes (ResultSet::Replaces),
// kept aside and journalled as a replaced file is.
struct StagedResult {
  std::string path;     // as given to Open
  std::string staging;  // the complete temporary file ("" for a removal)
  std::string target;   // the file it replaces
  TemporaryFileSlot* slot;  // the temporary file's name in the process's list
  bool extended;        // a copy of the target extended (a record)
};

// Why a set could not be moved into place: the file that could not be moved
// (as given to Open) and the reason (an errno value), and the files moved
// before it that could not be put back as they were either (they hold this
// run's version).
struct SetMoveFailure {
  std::string path;
  int err = 0;
  bool removing = false;  // the file was an earlier run's, to be removed
  std::vector<std::string> notRestored;
};

// Moves the files as above and empties the list: true, or false with the
// failure.
bool MoveResultSet(std::vector<StagedResult>& files, SetMoveFailure& failure);
