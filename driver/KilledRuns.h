#pragma once
// What a run killed outright (SIGKILL, a power cut) leaves in its working
// folder, put in order by a later run there. Such a run leaves its journal
// (driver/RunJournal.h) and the hidden files it lists and, when the kill
// struck while a set of its results took their names (the last
// milliseconds of the run), a set part moved: some results that run's, the
// others the run before's. A later run finds every journal that no process
// holds, at its start (once its command line is read), before a set of its
// own results takes its names, and before it copies records under their
// locks (driver/RecordLock.h), and for each
//   - finishes the move of the set when every file of it is complete (its
//     temporary file is there, or it has taken its name), else undoes it
//     (every earlier file put back, a file that did not exist removed);
//     when another run has replaced one of the set's files since, each
//     file stays as it stands;
//   - removes the killed run's hidden files (a file of the run before set
//     aside is put back where its name is free), its lock files that no run
//     holds, and last the journal;
//   - says so in one line on the standard error stream that begins
//     "Warning: a run killed in this folder (process <id>)".
// A journal whose set extends records that another run holds locked is
// left to that run. Runs in one folder take turns at this, and at moving
// their sets, under the folder's lock ".tarvex7-run.lock": a run's journal
// is looked at only by a run holding it, so a journal that such a run finds
// locked is that of a run still going.
#include "driver/RecordLock.h"

// The working folder's lock, held while the object lives (waiting first
// while another run holds it). A folder where the lock file cannot be made
// goes without it.
class FolderLock {
 public:
  FolderLock();
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  HeldLockFile held_;
};

// Puts in order what killed runs left in the working folder, as above,
// under the folder's lock (folder: the caller holds it), with the
// terminating signals held back. Nothing in a process that keeps no journal.
void FinishKilledRuns(const FolderLock* folder = nullptr);
