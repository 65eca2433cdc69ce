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
#include "driver/ResultFile.h"
#include "driver/TemporaryFiles.h"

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

// Takes the lock of fd, waiting while another run holds it; says once per
// run (told) that it waits. 0, or the errno value of a failed lock.
int TakeLock(int fd, const std::string& file, const std::string& lockName, bool& told) {
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) return 0;
  if (errno != EWOULDBLOCK) return errno;
  if (!told) {
    told = true;
    std::fprintf(stderr,
                 "Note: waiting for another run to finish writing '%s' (lock '%s').\n",
                 file.c_str(), lockName.c_str());
    std::fflush(stderr);
  }
  // Not held back: a signal ends the wait, and the run, as it would any.
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return errno;
  return 0;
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

RecordLock::RecordLock(const std::vector<std::string>& files) {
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
    for (;;) {
      const int fd = OpenLockFile(path);
      if (fd < 0) {
        const int err = errno;
        Release();
        EndRunForResult(RecordLockFailureLine(file, err));
      }
      if (const int err = TakeLock(fd, file, RecordLockFileName(file), told)) {
        std::fprintf(stderr,
                     "Warning: cannot lock '%s' (%s): runs that extend the same records at "
                     "the same time may lose rows.\n",
                     path.c_str(), std::strerror(err));
        ::close(fd);
        break;
      }
      // The run that held the lock before removes the lock file as it lets
      // go: a lock taken on a removed file locks nothing, so try again.
      struct stat mine, named;
      if (::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
          mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
        // Named only while locked: an end of the process then removes it as
        // Release would, never a lock file that another run holds.
        held_.push_back({fd, path, NameTemporaryFile(path.c_str())});
        break;
      }
      ::close(fd);
    }
  }
  // Every lock taken: from here until Release, a terminating signal waits,
  // so that the files are extended whole before it ends the run.
  if (!locks.empty()) signalsHeld_.reset(new TerminationSignalsHeld);
}

RecordLock::~RecordLock() { Release(); }

void RecordLock::Release() {
  // In reverse order; each lock file is removed while still locked, so the
  // next run to take it finds it gone and makes a new one.
  while (!held_.empty()) {
    Held& h = held_.back();
    ::unlink(h.path.c_str());
    ForgetTemporaryFile(h.slot);
    ::close(h.fd);
    held_.pop_back();
  }
  signalsHeld_.reset();
}
