#include "driver/ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "driver/FilePlace.h"
#include "driver/ModelException.h"
#include "driver/RunStart.h"
#include "driver/TemporaryFiles.h"
#include "driver/Utilities.h"
#include "engine/EngineMpi.h"

namespace {

// errno, or EIO when a failure left none.
int Reason(int err) { return err != 0 ? err : EIO; }

// Copies the file at path to the end of fd; 0 or the errno value.
int CopyInto(const std::string& path, int fd) {
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Reason(errno);
  char buffer[1 << 16];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      err = Reason(errno);
      break;
    }
    for (ssize_t done = 0; done < n && !err;) {
      const ssize_t w = ::write(fd, buffer + done, n - done);
      if (w < 0 && errno != EINTR) err = Reason(errno);
      if (w > 0) done += w;
    }
    if (err) break;
  }
  ::close(in);
  return err;
}

// Prints one error line and ends the run with status 1 (the whole MPI job
// while an engine runs), removing the temporary files of staged results.
[[noreturn]] void EndRunWith(const std::string& line) {
  std::fflush(stdout);
  // The names in it are the user's: a control character is shown as an
  // escape, not sent to the terminal.
  std::fprintf(stderr, "Error: %s\n", VisibleText(line).c_str());
  std::fflush(stderr);
  RemoveTemporaryFiles();
  EngineMpiAbort(1);
  TarvexErrorExit();
}

// The set that committed staged files are handed to, if one is open.
ResultSet* openSet = nullptr;

}  // namespace

void EndRunForResult(const std::string& line) { EndRunWith(line); }

void ResultFileFailure(const std::string& path, int err) {
  EndRunWith("cannot write result file '" + path + "': " + std::strerror(Reason(err)));
}

void ResultFile::Fail(int err) { ResultFileFailure(m_path, err); }

void ResultFile::Open(const std::string& path, Mode mode) {
  if (const int err = OpenOrReason(path, mode)) {
    // The file wrapper's open-failure text, with the reason after it.
    const char* word =
        mode == Append || mode == AppendBinary || mode == StagedAppend ? "appending" : "writing";
    EndRunWith("Unable to open file '" + path + "' for " + word + ": " +
               std::strerror(Reason(err)));
  }
}

bool ResultFile::TryOpen(const std::string& path, Mode mode) {
  const int err = OpenOrReason(path, mode);
  errno = err;
  return err == 0;
}

int ResultFile::OpenOrReason(const std::string& path, Mode mode) {
  Close();
  m_path = path;
  m_target = path;
  m_wasOpened = true;
  m_staging.clear();
  m_extended = mode == StagedAppend;
  if (path.empty()) return ENOENT;
  const bool staged = mode == Staged || mode == StagedAppend;
  struct stat st;
  bool exists = false;
  if (staged) {
    exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      // A device or a pipe is written as it stands.
      mode = mode == StagedAppend ? Append : Write;
    } else {
      // A link is followed, a dangling one too: the file it leads to is the
      // one replaced (or created), and the link is kept.
      int err = 0;
      m_target = WrittenPlace(path, err);
      if (err) return err;
      // The target must be writable now, as a file opened in its place would.
      if (exists && ::access(m_target.c_str(), W_OK) != 0) return Reason(errno);
    }
  }
  if (mode != Staged && mode != StagedAppend) {
    const char* how = mode == Append ? "a" : mode == AppendBinary ? "ab" : "w";
    m_fp = std::fopen(path.c_str(), how);
    if (!m_fp) return Reason(errno);
    // Written in place: this run's file, which the open set keeps.
    if (openSet) {
      int err = 0;
      openSet->m_inPlace.push_back(WrittenPlace(path, err));
    }
    return 0;
  }

  int fd = -1;
  for (int n = 0; fd < 0; ++n) {
    m_staging = ProcessFileBeside(m_target, "tmp", n);
    // Named before it exists, so that no end of the process can leave it.
    m_slot = NameTemporaryFile(m_staging.c_str());
    fd = ::open(m_staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = Reason(errno);
      ForgetTemporaryFile(m_slot);
      m_slot = nullptr;
      if (err != EEXIST || n >= 100) {
        m_staging.clear();
        return err;
      }
    }
  }
  // The replaced file keeps its permissions (and, where allowed, its owner).
  if (exists) {
    (void)::fchmod(fd, st.st_mode & 07777);
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      (void)!::fchown(fd, st.st_uid, st.st_gid);
  }
  int err = mode == StagedAppend && exists ? CopyInto(m_target, fd) : 0;
  if (!err) {
    m_fp = ::fdopen(fd, "w");
    if (m_fp) return 0;
    err = Reason(errno);
  }
  ::close(fd);
  Abandon();
  return err;
}

void ResultFile::Check() {
  if (m_fp && std::ferror(m_fp)) Fail(errno);
}

void ResultFile::Flush() {
  if (!m_fp) return;
  const int earlier = errno;  // the reason of a failed write before the flush
  errno = 0;
  if (std::fflush(m_fp) != 0) Fail(errno);
  if (std::ferror(m_fp)) Fail(earlier);
}

void ResultFile::Finish() {
  if (!m_fp) return;
  Flush();
  std::FILE* f = m_fp;
  m_fp = nullptr;
  errno = 0;
  if (std::fclose(f) != 0) Fail(errno);
}

void ResultFile::Commit() {
  if (m_fp || m_staging.empty()) return;
  if (openSet) {
    // A file of the same name committed before is replaced by this one.
    std::vector<StagedResult>& complete = openSet->m_complete;
    for (auto c = complete.begin(); c != complete.end(); ++c) {
      if (c->target != m_target) continue;
      ::unlink(c->staging.c_str());
      ForgetTemporaryFile(c->slot);
      complete.erase(c);
      break;
    }
    // Still named among the temporary files until the set moves it.
    complete.push_back({m_path, m_staging, m_target, m_slot, m_extended});
    m_slot = nullptr;
    m_staging.clear();
    return;
  }
  // A run that replaces a result has got past its start.
  AcceptRun();
  if (::rename(m_staging.c_str(), m_target.c_str()) != 0) Fail(errno);
  // Forgotten only once renamed: removing the name after the rename is
  // harmless, leaving the temporary file is not.
  ForgetTemporaryFile(m_slot);
  m_slot = nullptr;
  m_staging.clear();
}

ResultSet::ResultSet() {
  if (openSet) return;
  openSet = this;
  m_open = true;
}

ResultSet::~ResultSet() {
  if (m_open) openSet = nullptr;
  for (const StagedResult& c : m_complete) {
    ::unlink(c.staging.c_str());
    ForgetTemporaryFile(c.slot);
  }
}

std::string ResultToRead(const std::string& path) {
  if (!openSet) return path;
  // Found by the file the name leads to, as Commit files it: "./IdEta.txt",
  // "IdEta.txt" and a link to it read one file.
  int err = 0;
  const std::string target = WrittenPlace(path, err);
  for (auto c = openSet->m_complete.rbegin(); c != openSet->m_complete.rend(); ++c)
    if (c->target == target) return c->staging;
  // An earlier run's file that the set will remove is not this run's.
  if (openSet->Replaced(target) && !openSet->Wrote(target)) return "";
  return path;
}

void ResultSet::Replaces(const std::vector<std::string>& names) {
  m_replaced.insert(m_replaced.end(), names.begin(), names.end());
}

bool ResultSet::Wrote(const std::string& target) const {
  for (const StagedResult& c : m_complete)
    if (c.target == target) return true;
  for (const std::string& t : m_inPlace)
    if (t == target) return true;
  return false;
}

bool ResultSet::Replaced(const std::string& target) const {
  for (const std::string& name : m_replaced) {
    int err = 0;
    if (WrittenPlace(name, err) == target) return true;
  }
  return false;
}

void ResultSetFailure(const ResultSet::Failure& failure) {
  std::string line =
      (failure.removing ? "cannot remove the earlier run's result file '"
                        : "cannot write result file '") +
      failure.path + "': " + std::strerror(Reason(failure.err));
  if (!failure.notRestored.empty()) {
    std::string names;
    for (const std::string& n : failure.notRestored)
      names += (names.empty() ? "'" : ", '") + n + "'";
    line += "; " + names + " could not be put back as " +
            (failure.notRestored.size() == 1 ? "it was and holds" : "they were and hold") +
            " this run's result";
  }
  EndRunWith(line);
}

void ResultSet::Commit() {
  Failure failure;
  if (!TryCommit(failure)) ResultSetFailure(failure);
}

bool ResultSet::TryCommit(Failure& failure) {
  if (!m_open) return true;
  // The start-up records join the set before it closes.
  if (!m_complete.empty()) AcceptRun();
  openSet = nullptr;
  m_open = false;
  // The names it stands for that the run did not write go with the move:
  // a member without a temporary file is a removal.
  for (const std::string& name : m_replaced) {
    int err = 0;
    const std::string target = WrittenPlace(name, err);
    struct stat st;
    if (err != 0 || Wrote(target) || ::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    m_complete.push_back({name, "", target, nullptr, false});
  }
  return MoveResultSet(m_complete, failure);
}

void ResultFile::Abandon() {
  if (m_fp) std::fclose(m_fp);
  m_fp = nullptr;
  if (m_staging.empty()) return;
  ::unlink(m_staging.c_str());
  ForgetTemporaryFile(m_slot);
  m_slot = nullptr;
  m_staging.clear();
}

void ResultFile::check_is_open() const {
  if (m_fp) return;
  ThrowModelException(std::string("File ") +
                      (m_wasOpened ? "is already closed" : "was not open") + ": " + m_path);
}

void ResultFile::swap(ResultFile& other) noexcept {
  std::swap(m_fp, other.m_fp);
  m_path.swap(other.m_path);
  m_target.swap(other.m_target);
  m_staging.swap(other.m_staging);
  std::swap(m_slot, other.m_slot);
  std::swap(m_extended, other.m_extended);
  std::swap(m_wasOpened, other.m_wasOpened);
}
