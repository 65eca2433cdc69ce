#include "driver/KilledRuns.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/RunJournal.h"
#include "driver/TemporaryFiles.h"
#include "driver/Utilities.h"

namespace {

const char kFolderLock[] = ".tarvex7-run.lock";

// What was done with one killed run's journal, for its warning.
struct Tidying {
  std::string id;  // the killed run's process id
  enum Move { NoSet, Finished, Undone, Left } move = NoSet;
  std::vector<std::string> setFiles;  // the files of its set, as it named them
  std::vector<std::string> replaced;  // Left: those another run replaced since
  int removed = 0;                    // hidden files removed (or renamed back)
  int putBack = 0;                    // files of the run before put back under their names
  std::string failure;                // what could not be done
};

// Removes a file (counted among the hidden files removed unless it is a
// result); false, with the failure noted, when it is there and cannot go.
bool Remove(const std::string& path, Tidying& t, bool hidden = true) {
  if (::unlink(path.c_str()) == 0) {
    if (hidden) ++t.removed;
    return true;
  }
  const int err = errno;
  if (err == ENOENT) return true;
  if (t.failure.empty()) t.failure = "cannot remove '" + path + "': " + std::strerror(err);
  return false;
}

bool Rename(const std::string& from, const std::string& to, Tidying& t) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  const int err = errno;
  if (t.failure.empty())
    t.failure = "cannot rename '" + from + "' to '" + to + "': " + std::strerror(err);
  return false;
}

// Where a file of a set stands now.
struct Now {
  FileStamp target, staging, aside;
};

Now Look(const JournalMember& m) {
  Now n;
  n.target = StampOf(m.target);
  n.staging = StampOf(m.staging);
  if (!m.aside.empty()) n.aside = StampOf(m.aside);
  return n;
}

// A member without a temporary file removes an earlier run's file
// (driver/ResultSetMove.h).
bool Removal(const JournalMember& m) { return m.staging.empty(); }

bool Moved(const JournalMember& m, const Now& n) {
  if (Removal(m)) return !n.target.exists;
  return m.staged.exists && n.target == m.staged;
}
// The killed run's file is there to take the name, or has it (a removal:
// the earlier file is still there to go, or has gone).
bool NewThere(const JournalMember& m, const Now& n) {
  if (Removal(m)) return !n.target.exists || n.target == m.earlier;
  return m.staged.exists && (n.target == m.staged || n.staging == m.staged);
}
// The killed run's temporary file is still there.
bool StagingThere(const JournalMember& m, const Now& n) {
  return !Removal(m) && n.staging == m.staged;
}
// The earlier file is there to be put back, or has its name (a file that
// did not exist: the name is free, or holds the killed run's file).
bool OldThere(const JournalMember& m, const Now& n) {
  if (!m.earlier.exists) return !n.target.exists || Moved(m, n);
  return n.target == m.earlier || n.aside == m.earlier;
}
// Another run's file has the name.
bool ReplacedSince(const JournalMember& m, const Now& n) {
  return n.target.exists && n.target != m.staged && n.target != m.earlier;
}

bool FinishMove(const RunJournalEntries::Set& set, const std::vector<Now>& now, Tidying& t) {
  const std::vector<JournalMember>& ms = set.members;
  for (std::size_t k = 0; k < ms.size(); ++k) {
    if (Moved(ms[k], now[k])) continue;
    if (Removal(ms[k]) ? !Remove(ms[k].target, t, false) : !Rename(ms[k].staging, ms[k].target, t))
      return false;
  }
  for (std::size_t k = 0; k < ms.size(); ++k)
    if (!ms[k].aside.empty() && now[k].aside == ms[k].earlier && !Remove(ms[k].aside, t))
      return false;
  return true;
}

bool UndoMove(const RunJournalEntries::Set& set, const std::vector<Now>& now, Tidying& t) {
  const std::vector<JournalMember>& ms = set.members;
  for (std::size_t k = 0; k < ms.size(); ++k) {
    const JournalMember& m = ms[k];
    const Now& n = now[k];
    if (!m.aside.empty() && n.aside == m.earlier) {
      // A second link of a file that never left only goes.
      if (n.target == m.earlier) {
        if (!Remove(m.aside, t)) return false;
      } else {
        if (!Rename(m.aside, m.target, t)) return false;
        ++t.removed;
      }
    } else if (!m.earlier.exists && Moved(m, n)) {
      if (!Remove(m.target, t, false)) return false;
    }
    if (StagingThere(m, n) && !Remove(m.staging, t)) return false;
  }
  return true;
}

// Another run replaced some of the set's files: each stays as it stands,
// and only the hidden files go (an earlier file back where its name is
// free).
bool LeaveMove(const RunJournalEntries::Set& set, const std::vector<Now>& now, Tidying& t) {
  const std::vector<JournalMember>& ms = set.members;
  for (std::size_t k = 0; k < ms.size(); ++k) {
    const JournalMember& m = ms[k];
    const Now& n = now[k];
    if (StagingThere(m, n) && !Remove(m.staging, t)) return false;
    if (m.aside.empty() || n.aside != m.earlier) continue;
    if (n.target.exists) {
      if (!Remove(m.aside, t)) return false;
    } else {
      if (!Rename(m.aside, m.target, t)) return false;
      ++t.removed;
    }
  }
  return true;
}

bool FinishSet(const RunJournalEntries::Set& set, Tidying& t) {
  std::vector<Now> now;
  bool replaced = false, allNew = true, allOld = true;
  for (const JournalMember& m : set.members) {
    now.push_back(Look(m));
    t.setFiles.push_back(m.path);
    if (ReplacedSince(m, now.back())) {
      replaced = true;
      t.replaced.push_back(m.path);
    }
    allNew = allNew && NewThere(m, now.back());
    allOld = allOld && OldThere(m, now.back());
  }
  if (!replaced && allNew) {
    t.move = Tidying::Finished;
    return FinishMove(set, now, t);
  }
  if (!replaced && allOld) {
    t.move = Tidying::Undone;
    return UndoMove(set, now, t);
  }
  t.move = Tidying::Left;
  return LeaveMove(set, now, t);
}

// The hidden files the journal lists: temporary files removed, files of
// the run before put back where their names are free, lock files that no
// process holds removed.
void RemoveHiddenFiles(const RunJournalEntries& e, Tidying& t) {
  for (const auto& aside : e.setAside) {
    if (!StampOf(aside.first).exists) continue;
    if (StampOf(aside.second).exists) {
      Remove(aside.first, t);
    } else if (Rename(aside.first, aside.second, t)) {
      ++t.putBack;
    }
  }
  for (const std::string& path : e.temporary)
    if (StampOf(path).exists) Remove(path, t);
  for (const std::string& path : e.locks) {
    if (!StampOf(path).exists) continue;
    HeldLockFile held;
    int err = 0;
    if (TakeLockFile(path, false, held, err) != LockFileOutcome::Held) continue;
    ReleaseLockFile(held);
    ++t.removed;
  }
}

// The names, quoted: all of up to four, else three and how many more.
std::string Names(const std::vector<std::string>& names) {
  const std::size_t shown = names.size() <= 4 ? names.size() : 3;
  std::string text;
  for (std::size_t k = 0; k < shown; ++k) {
    if (k > 0) text += k + 1 == names.size() ? " and " : ", ";
    text += "'" + names[k] + "'";
  }
  if (shown < names.size()) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

void Warn(const Tidying& t, const std::string& journal) {
  if (t.move == Tidying::NoSet && t.removed == 0 && t.putBack == 0 && t.failure.empty())
    return;
  std::string line = "Warning: a run killed in this folder (process " + t.id + ")";
  const std::string files = std::to_string(t.setFiles.size()) + " results (" +
                            Names(t.setFiles) + ")";
  switch (t.move) {
    case Tidying::NoSet:
      line += " left hidden files";
      break;
    case Tidying::Finished:
      line += " had begun to move its results into place: the move is finished, and its " +
              files + " all hold that run's results";
      break;
    case Tidying::Undone:
      line += " had begun to move its results into place: the move is undone, and its " +
              files + " all hold the results of the run before it";
      break;
    case Tidying::Left:
      line += " had begun to move its results into place, and another run has replaced " +
              Names(t.replaced) + " since: its " + files + " are left as they stand";
      break;
  }
  if (!t.failure.empty()) {
    line += "; this run " + t.failure + ", and leaves its journal '" + journal +
            "' to a later run";
  } else if (t.move == Tidying::NoSet) {
    line += ": " + std::to_string(t.removed) + " removed";
    if (t.putBack > 0)
      line += ", " + std::to_string(t.putBack) +
              (t.putBack == 1 ? " put back under its name (a file of the run before it)"
                              : " put back under their names (files of the run before it)");
  } else {
    line += "; no hidden file of it is left";
  }
  std::fflush(stdout);
  // The names are those of the earlier run's files: a control character in
  // one is shown as an escape.
  std::fprintf(stderr, "%s.\n", VisibleText(line).c_str());
  std::fflush(stderr);
}

// The whole text of an open file.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Puts in order what the run of one journal left, when no process holds
// the journal.
void FinishJournal(const std::string& journal) {
  const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat mine, named;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &mine) != 0 ||
      ::stat(journal.c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
      mine.st_ino != named.st_ino) {
    ::close(fd);  // a run still going (or one finished meanwhile)
    return;
  }
  RunJournalEntries e;
  if (!ReadRunJournal(ReadAll(fd), e)) {
    ::close(fd);  // some other file of a journal's name
    return;
  }
  Tidying t;
  IsRunJournalName(journal, t.id);
  // Records it extended are finished under their locks, which the run that
  // holds them (should it be another) puts in order itself.
  std::vector<std::string> records;
  for (const RunJournalEntries::Set& set : e.sets)
    if (!set.done)
      for (const JournalMember& m : set.members)
        if (m.extended && !RecordLock::HeldHere(m.target)) records.push_back(m.target);
  std::unique_ptr<RecordLock> recordLock;
  if (!records.empty()) {
    recordLock.reset(new RecordLock(records, RecordLock::OnlyIfFree));
    if (!recordLock->Held()) {
      ::close(fd);
      return;
    }
  }
  for (const RunJournalEntries::Set& set : e.sets)
    if (!set.done && !FinishSet(set, t)) break;
  if (t.failure.empty()) {
    RemoveHiddenFiles(e, t);
    if (t.failure.empty()) Remove(journal, t, false);
  }
  ::close(fd);
  Warn(t, journal);
}

// The journals in the working folder, but this process's own.
std::vector<std::string> JournalsHere() {
  std::vector<std::string> names;
  DIR* folder = ::opendir(".");
  if (!folder) return names;
  const std::string own = RunJournalName();
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    std::string id;
    if (name != own && IsRunJournalName(name, id)) names.push_back(name);
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

FolderLock::FolderLock() {
  int err = 0;
  TakeLockFile(kFolderLock, true, held_, err);
}

FolderLock::~FolderLock() { ReleaseLockFile(held_); }

void FinishKilledRuns(const FolderLock* folder) {
  if (!RunJournalKept()) return;
  const std::vector<std::string> journals = JournalsHere();
  if (journals.empty()) return;
  TerminationSignalsHeld held;
  std::unique_ptr<FolderLock> own;
  if (!folder) own.reset(new FolderLock);
  for (const std::string& journal : journals) FinishJournal(journal);
}
