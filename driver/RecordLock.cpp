#include "driver/RecordLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "driver/FilePlace.h"
#include "driver/KilledRuns.h"
#include "driver/ResultFile.h"
#include "driver/TemporaryFiles.h"
#include "driver/Utilities.h"

namespace {

// The lock file beside path: ".name.lock" in the same folder.
std::string LockBeside(const std::string& path) { return HiddenFileBeside(path, "lock"); }

// The lock file of a record file: hidden beside the file that the rename
// replaces (the end of its links), as a full path, which orders the locks.
std::string LockFileOf(const std::string& file) {
  int err = 0;
  return LockBeside(WrittenPlace(file, err));
}

// Opens the lock file for the lock, making it when it is missing. Read
// access is all a lock needs; a pipe in its place does not hold the open.
int OpenLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
}

// The lock files this process holds.
std::vector<std::string>& LockFilesHeldHere() {
  static std::vector<std::string> held;
  return held;
}

}  // namespace

std::string RecordLockFileName(const std::string& file) {
  struct stat st;
  if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return LockFileOf(file);
  return LockBeside(file);
}

int RecordLockObstacle(const std::string& file) {
  const std::string path = LockFileOf(file);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

std::string RecordLockFailureLine(const std::string& file, int err) {
  return "cannot use the lock file '" + RecordLockFileName(file) + "' of '" + file +
         "': " + std::strerror(err);
}

LockFileOutcome TakeLockFile(const std::string& path, bool wait, HeldLockFile& held, int& err,
                             const std::function<void()>& waiting) {
  bool told = false;
  for (;;) {
    const int fd = OpenLockFile(path);
    if (fd < 0) {
      err = errno;
      return LockFileOutcome::CannotOpen;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0 && errno == EWOULDBLOCK) {
      if (!wait) {
        ::close(fd);
        err = EWOULDBLOCK;
        return LockFileOutcome::Busy;
      }
      if (!told && waiting) waiting();
      told = true;
      // Not held back: a signal ends the wait, and the run, as it would any.
      while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
    }
    if (rc != 0) {
      err = errno;
      ::close(fd);
      return LockFileOutcome::Unlockable;
    }
    // The process that held the lock before removes the lock file as it
    // lets go: a lock taken on a removed file locks nothing, so try again.
    struct stat mine, named;
    if (::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
      // Named only while locked: an end of the process then removes it as
      // the release would, never a lock file that another process holds.
      held.fd = fd;
      held.path = path;
      held.slot = NameLockFile(path.c_str());
      LockFilesHeldHere().push_back(path);
      return LockFileOutcome::Held;
    }
    ::close(fd);
  }
}

void ReleaseLockFile(HeldLockFile& held) {
  if (held.fd < 0) return;
  ::unlink(held.path.c_str());
  ForgetTemporaryFile(held.slot);
  ::close(held.fd);
  std::vector<std::string>& here = LockFilesHeldHere();
  const auto at = std::find(here.begin(), here.end(), held.path);
  if (at != here.end()) here.erase(at);
  held = HeldLockFile();
}

RecordLock::RecordLock(const std::vector<std::string>& files, Wait wait) {
  // (lock file, record file), in the order of the lock files.
  std::vector<std::pair<std::string, std::string>> locks;
  for (const std::string& f : files)
    if (!f.empty()) locks.emplace_back(LockFileOf(f), f);
  std::sort(locks.begin(), locks.end());
  bool told = false;
  for (size_t i = 0; i < locks.size(); ++i) {
    const std::string& path = locks[i].first;
    const std::string& file = locks[i].second;
    if (i > 0 && path == locks[i - 1].first) continue;
    HeldLockFile held;
    int err = 0;
    const LockFileOutcome outcome =
        TakeLockFile(path, wait == WaitForOthers, held, err, [&told, &file] {
          if (told) return;
          told = true;
          std::fprintf(stderr,
                       "Note: waiting for another run to finish writing '%s' (lock '%s').\n",
                       VisibleText(file).c_str(), VisibleText(RecordLockFileName(file)).c_str());
          std::fflush(stderr);
        });
    if (outcome == LockFileOutcome::Held) {
      held_.push_back(held);
    } else if (wait == OnlyIfFree) {
      if (outcome == LockFileOutcome::Unlockable) continue;
      Release();
      allHeld_ = false;
      return;
    } else if (outcome == LockFileOutcome::CannotOpen) {
      Release();
      EndRunForResult(RecordLockFailureLine(file, err));
    } else {
      std::fprintf(stderr,
                   "Warning: cannot lock '%s' (%s): runs that extend the same records at "
                   "the same time may lose rows.\n",
                   VisibleText(path).c_str(), std::strerror(err));
    }
  }
  // Every lock taken: from here until Release, a terminating signal waits,
  // so that the files are extended whole before it ends the run.
  if (!locks.empty()) signalsHeld_.reset(new TerminationSignalsHeld);
  // A run killed while it moved its records into place is finished or
  // undone before this run copies them.
  if (wait == WaitForOthers && !locks.empty()) FinishKilledRuns();
}

RecordLock::~RecordLock() { Release(); }

void RecordLock::Release() {
  // In reverse order; each lock file is removed while still locked, so the
  // next run to take it finds it gone and makes a new one.
  while (!held_.empty()) {
    ReleaseLockFile(held_.back());
    held_.pop_back();
  }
  signalsHeld_.reset();
}

bool RecordLock::HeldHere(const std::string& file) {
  const std::vector<std::string>& here = LockFilesHeldHere();
  return std::find(here.begin(), here.end(), LockFileOf(file)) != here.end();
}
