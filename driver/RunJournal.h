#pragma once
// The journal of a run: a hidden file in the working folder,
// ".tarvex7-run.<process id>.journal", that lists every hidden file the run
// makes (the temporary files of its results, the files of the run before it
// sets aside, its lock files) and, before a set of results begins to take
// its names, the whole set, written through to the disk. The run holds a
// lock on its journal while it lives, and every end of the process that
// runs at all removes it, last of its files (from
// RemoveTemporaryFilesAtEveryEnd on, driver/TemporaryFiles.h). So a
// journal that no process holds is that of a run killed outright (SIGKILL,
// a power cut), and a later run in the same folder finishes what it left
// (driver/KilledRuns.h). While the run holds no hidden file and no set is
// moving, it keeps no journal either: the journal is removed then and made
// anew with the next entry, so that a kill in that time leaves nothing.
//
// Entries are added by the main thread only, as the names of
// driver/TemporaryFiles.h are.
#include <string>
#include <vector>

// From the call on, the process keeps a journal, made with its first entry.
// Without the call (programs that use parts of the engine) nothing is
// written.
void KeepRunJournal();
bool RunJournalKept();

// Entries: a temporary file (before it is made), a file of the run before
// set aside under a second name (before the link or rename), a lock file
// (once held). A journal that cannot be made or written loses them: the
// files are still removed by every end of the process but a kill.
void JournalTemporaryFile(const char* path);
void JournalSetAsideFile(const char* aside, const char* original);
void JournalLockFile(const char* path);

// A file's identity, from lstat: its device and inode, and its size and
// modification time, which a rename keeps (a file made after another was
// removed can take the removed one's inode number); none when it does not
// exist.
struct FileStamp {
  bool exists = false;
  unsigned long long dev = 0, ino = 0, size = 0;
  long long seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp& o) const {
    return exists == o.exists &&
           (!exists || (dev == o.dev && ino == o.ino && size == o.size && seconds == o.seconds &&
                        nanoseconds == o.nanoseconds));
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp StampOf(const std::string& path);

// A file of a set of results about to take its name.
struct JournalMember {
  std::string path;     // as the run named it, for messages
  std::string target;   // the file it replaces (or makes)
  std::string staging;  // its complete temporary file
  FileStamp staged;     // the temporary file's identity, the target's once moved
  std::string aside;    // the earlier file's second name, "" when none is kept
  FileStamp earlier;    // the earlier file's identity (none when there was none)
  bool extended = false;  // a record extended under its lock (driver/RecordLock.h)
};

// Writes a set to the journal and through to the disk, before its first
// file moves: 0 (number set, -1 when no journal is kept), or the errno value
// of a journal that cannot be made or written.
int JournalSet(const std::vector<JournalMember>& members, int& number);
// Notes that the set stands whole: every file moved, or every one put back.
void JournalSetDone(int number);
// Removes the journal while no set is moving and the process names no hidden
// file (driver/TemporaryFiles.h); the next entry makes it anew. Main thread.
void DropIdleRunJournal();

// The journal's name ("" before the first entry; the name tried when it
// could not be made).
const char* RunJournalName();
// Removes the journal, in the process that made it only; async-signal-safe
// (getpid, unlink).
void RemoveRunJournal();

// A journal as a later run reads it.
struct RunJournalEntries {
  std::vector<std::string> temporary, locks;
  std::vector<std::pair<std::string, std::string>> setAside;  // (aside, original)
  struct Set {
    int number = 0;
    std::vector<JournalMember> members;
    bool done = false;
  };
  std::vector<Set> sets;  // those written whole
};
// Reads the text of a journal: false when it is none (another file of a
// journal's name). A last entry cut short by the kill is left out.
bool ReadRunJournal(const std::string& text, RunJournalEntries& entries);
// Whether a file name is a journal's (".tarvex7-run.<id>.journal"), and the
// process id it holds.
bool IsRunJournalName(const std::string& name, std::string& id);
