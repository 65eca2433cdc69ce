// The check of the run's file names, made once before the run writes
// anything: a file the run writes may be neither one of its inputs nor
// another of the files it writes (a result written over the column
// definitions would be read back while it grows), and every result and
// every running record must be able to take its file: a name, not a folder,
// not a file the user cannot write, in a folder that takes a new file. So a
// run cannot fail for want of a place to write after its work is done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "driver/FilePlace.h"
#include "driver/ModelException.h"
#include "driver/RecordLock.h"
#include "driver/RunFiles.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TemporaryFiles.h"
#include "driver/Utilities.h"

namespace {

// The line names the user's files: a control character in a name is shown
// as an escape.
[[noreturn]] void Refuse(const std::string& line) {
  std::fprintf(stderr, "Error: %s\n", VisibleText(line).c_str());
  TarvexErrorExit();
}

[[noreturn]] void RefuseSharedName(const RunFile& written, const RunFile& other) {
  std::string also = other.role;
  if (other.path != written.path) also += " '" + other.path + "'";
  Refuse(written.role + " '" + written.path + "' is also " + also);
}

// Why a result cannot be written under its existing name: a folder stands
// there, the user may not write the file, or its links go round; 0 when the
// name can take the result (a name that does not exist yet is left to the
// check of its folder). Only asks: the file is neither opened nor changed.
int ExistingNameObstacle(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ELOOP ? ELOOP : 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

// The folder that receives the file: beside the file a link leads to
// (a dangling link's too, which the write creates), the folder of the name
// otherwise; "" for a stream written as it stands (a device, a pipe), which
// needs no new file beside it.
std::string ReceivingFolder(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "";
  std::string place = path;
  int err = 0;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) place = WrittenPlace(path, err);
  const std::size_t slash = place.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : place.substr(0, slash);
}

// Creates and removes a new file in the folder: 0, or the errno value of
// the failure.
int ProbeFolder(const std::string& folder) {
  for (int n = 0;; ++n) {
    const std::string probe = ProcessFileBeside(folder + "/tarvex7-probe", "tmp", n);
    TemporaryFileSlot* slot = NameTemporaryFile(probe.c_str());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
    }
    ForgetTemporaryFile(slot);
    if (err != EEXIST || n >= 100) return err;
  }
}

}  // namespace

void CTarvex::CheckRunFiles() const {
  // An input named on the command line that the run would pass over.
  CheckFixefFile();
  const std::vector<RunFile> files = RunFiles(*this);
  for (const RunFile& f : files)
    if (f.path.empty()) Refuse(f.unnamed);
  std::vector<FileIdentity> ids;
  ids.reserve(files.size());
  for (const RunFile& f : files) ids.emplace_back(f.path);
  // Inputs come first: the later of two names is the one written.
  for (std::size_t j = 1; j < files.size(); ++j) {
    if (files[j].use == RunFile::Read || ids[j].IsStream()) continue;
    for (std::size_t i = 0; i < j; ++i)
      if (ids[j].Same(ids[i])) RefuseSharedName(files[j], files[i]);
  }
  std::set<std::string> probed;
  for (const RunFile& f : files) {
    // Results and running records alike: a running record that cannot be
    // written (the engine log, the progress file) would end the run, or lose
    // its record, after the start-up files were already replaced.
    if (f.use == RunFile::Read) continue;
    // In the words of a result file that cannot be opened.
    if (const int err = ExistingNameObstacle(f.path))
      Refuse(!f.unopened.empty() ? f.unopened
                                 : "Unable to open file '" + f.path + "' for writing: " +
                                       std::strerror(err));
    const std::string folder = ReceivingFolder(f.path);
    if (folder.empty() || !probed.insert(folder).second) continue;
    if (const int err = ProbeFolder(folder)) {
      Refuse("cannot write in the folder '" + folder + "' of " + f.role + " '" + f.path +
             "': " + std::strerror(err));
    }
  }
  // The lock files of the records a bootstrap replicate extends: one that
  // cannot serve would otherwise be found only after the fit.
  if (iMode == 0 /* an estimation */ && iBootSeed >= 0)
    for (const std::string& f : BootstrapExtendedFiles(sOutFile))
      if (const int err = RecordLockObstacle(f)) Refuse(RecordLockFailureLine(f, err));
}
