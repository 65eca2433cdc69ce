#include "driver/ResultSetMove.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/KilledRuns.h"
#include "driver/RunJournal.h"
#include "driver/TemporaryFiles.h"

namespace {

// errno, or EIO when a failure left none.
int Reason(int err) { return err != 0 ? err : EIO; }

// A file of a set moved into place, and how to put back what it replaced.
struct Moved {
  std::string target;
  FileStamp earlier;          // the target before (none when it did not exist)
  std::string aside;          // its second name ("" when none was made)
  bool linked = false;        // the aside is a second link, not the target renamed
  TemporaryFileSlot* asideSlot = nullptr;
};

// Keeps the existing target of a file of a set under a hidden second name
// beside it: a hard link, or, on a file system without them, the target
// renamed (so an end of the process puts it back, driver/TemporaryFiles.h).
// A folder is left where it is (the rename over it fails). 0, or the errno
// value of the failure.
int KeepAside(Moved& m) {
  struct stat st;
  if (::lstat(m.target.c_str(), &st) != 0) return errno == ENOENT ? 0 : Reason(errno);
  m.earlier = StampOf(m.target);
  if (S_ISDIR(st.st_mode)) return 0;
  for (int n = 0;; ++n) {
    m.aside = ProcessFileBeside(m.target, "old", n);
    m.asideSlot = NameSetAsideFile(m.aside.c_str(), m.target.c_str());
    m.linked = ::link(m.target.c_str(), m.aside.c_str()) == 0;
    int err = m.linked ? 0 : errno;
    if (err != 0 && err != EEXIST)
      err = ::rename(m.target.c_str(), m.aside.c_str()) == 0 ? 0 : Reason(errno);
    if (err == 0) return 0;
    ForgetTemporaryFile(m.asideSlot);
    m.asideSlot = nullptr;
    m.aside.clear();
    if (err != EEXIST || n >= 100) return err;
  }
}

// Puts back what the target held before its file moved in (moved: the
// file did move); false when that fails.
bool PutBack(const Moved& m, bool moved) {
  bool ok = true;
  if (!m.aside.empty()) {
    // The aside, renamed back, replaces the file that moved in; a second
    // link whose file never left is only removed.
    if (moved || !m.linked)
      ok = ::rename(m.aside.c_str(), m.target.c_str()) == 0;
    else
      ::unlink(m.aside.c_str());
  } else if (moved && !m.earlier.exists) {
    ok = ::unlink(m.target.c_str()) == 0 || errno == ENOENT;
  } else if (moved) {
    ok = false;  // a target that could not be kept aside was replaced
  }
  ForgetTemporaryFile(m.asideSlot);
  return ok;
}

// Says once that the journal cannot take the set: the move goes on as a
// move that no later run could finish or undo after a kill.
void WarnOfJournal(int err) {
  static bool told = false;
  if (told) return;
  told = true;
  std::fflush(stdout);
  std::fprintf(stderr,
               "Warning: cannot write the journal '%s' of this run (%s): should the run be "
               "killed outright while its results take their names, no later run can finish "
               "or undo the move.\n",
               RunJournalName(), std::strerror(err));
  std::fflush(stderr);
}

}  // namespace

bool MoveResultSet(std::vector<StagedResult>& files, SetMoveFailure& failure) {
  if (files.empty()) return true;
  TerminationSignalsHeld held;
  std::unique_ptr<FolderLock> folder;
  if (RunJournalKept()) {
    folder.reset(new FolderLock);
    FinishKilledRuns(folder.get());
  }
  const std::size_t n = files.size();
  std::vector<Moved> kept(n);
  // The files whose targets are kept aside, those moved, and the one that
  // failed.
  std::size_t asides = 0, moved = 0, failing = n;
  int err = 0;
  for (std::size_t k = 0; k < n && err == 0; ++k) {
    kept[k].target = files[k].target;
    err = KeepAside(kept[k]);
    if (err == 0) asides = k + 1;
    else failing = k;
  }
  int number = -1;
  if (err == 0) {
    std::vector<JournalMember> members(n);
    for (std::size_t k = 0; k < n; ++k) {
      JournalMember& m = members[k];
      m.path = files[k].path;
      m.target = files[k].target;
      m.staging = files[k].staging;
      m.staged = StampOf(files[k].staging);
      m.aside = kept[k].aside;
      m.earlier = kept[k].earlier;
      m.extended = files[k].extended;
    }
    if (const int journal = JournalSet(members, number)) WarnOfJournal(journal);
    for (; moved < n; ++moved) {
      const StagedResult& f = files[moved];
      // A removal's file may already have left with its second name.
      const bool done = f.staging.empty()
                            ? ::unlink(f.target.c_str()) == 0 || errno == ENOENT
                            : ::rename(f.staging.c_str(), f.target.c_str()) == 0;
      if (!done) {
        err = Reason(errno);
        failing = moved;
        break;
      }
      // Forgotten only once renamed: removing the name after the rename is
      // harmless, leaving the temporary file is not.
      ForgetTemporaryFile(f.slot);
    }
  }
  if (err == 0) {
    for (const Moved& m : kept) {
      if (!m.aside.empty()) ::unlink(m.aside.c_str());
      ForgetTemporaryFile(m.asideSlot);
    }
    JournalSetDone(number);
    files.clear();
    return true;
  }
  // Every file moved goes back, the last first.
  failure.path = files[failing].path;
  failure.err = err;
  failure.removing = files[failing].staging.empty();
  failure.notRestored.clear();
  for (std::size_t j = asides; j-- > 0;)
    if (!PutBack(kept[j], j < moved) && j < moved) failure.notRestored.push_back(files[j].path);
  for (std::size_t j = moved; j < n; ++j) {
    if (!files[j].staging.empty()) ::unlink(files[j].staging.c_str());
    ForgetTemporaryFile(files[j].slot);
  }
  JournalSetDone(number);
  files.clear();
  return false;
}
