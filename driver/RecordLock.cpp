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

// The lock file of a record file: hidden beside the file that the rename
// replaces (the end of its links), as a full path, which orders the locks.
std::string LockFileOf(const std::string& file) {
  int err = 0;
  const std::string target = WrittenPlace(file, err);
  const size_t slash = target.rfind('/');
  return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".lock";
}

}  // namespace

RecordLock::RecordLock(const std::vector<std::string>& files) {
  // (lock file, record file), in the order of the lock files.
  std::vector<std::pair<std::string, std::string>> locks;
  for (const std::string& f : files)
    if (!f.empty()) locks.emplace_back(LockFileOf(f), f);
  std::sort(locks.begin(), locks.end());
  for (size_t i = 0; i < locks.size(); ++i) {
    const std::string& path = locks[i].first;
    if (i > 0 && path == locks[i - 1].first) continue;
    for (;;) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) {
        // The record could not be made beside it either.
        const int err = errno;
        Release();
        ResultFileFailure(locks[i].second, err);
      }
      int rc;
      while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
      if (rc != 0) {
        std::fprintf(stderr,
                     "Warning: cannot lock '%s' (%s): runs that extend the same records at "
                     "the same time may lose rows.\n",
                     path.c_str(), std::strerror(errno));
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
}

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
}
