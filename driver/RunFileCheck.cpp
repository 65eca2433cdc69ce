// The check of the run's file names, made once before the run writes
// anything: a file the run writes may be neither one of its inputs nor
// another of the files it writes (a result written over the column
// definitions would be read back while it grows), and every folder that
// receives a result must take a new file, so that a run cannot fail for
// want of a folder after its work is done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "driver/ModelException.h"
#include "driver/RunFiles.h"
#include "driver/Tarvex.h"
#include "driver/TemporaryFiles.h"

namespace {

[[noreturn]] void RefuseSharedName(const RunFile& written, const RunFile& other) {
  std::string also = other.role;
  if (other.path != written.path) also += " '" + other.path + "'";
  std::fprintf(stderr, "Error: %s '%s' is also %s\n", written.role.c_str(),
               written.path.c_str(), also.c_str());
  TarvexErrorExit();
}

// The folder that receives the file: beside the file a link leads to, the
// folder of the name otherwise; "" for a file written as it stands (a
// device, a pipe, a dangling link), which needs no new file beside it.
std::string ReceivingFolder(const std::string& path) {
  struct stat st;
  std::string place = path;
  if (::lstat(path.c_str(), &st) == 0) {
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      place = real;
      std::free(real);
    }
  }
  const std::size_t slash = place.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : place.substr(0, slash);
}

// Creates and removes a new file in the folder: 0, or the errno value of
// the failure.
int ProbeFolder(const std::string& folder) {
  for (int n = 0;; ++n) {
    const std::string probe = folder + "/.tarvex7-probe." + std::to_string(::getpid()) +
                              (n ? "-" + std::to_string(n) : "") + ".tmp";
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
  const std::vector<RunFile> files = RunFiles(*this);
  std::vector<FileIdentity> ids;
  ids.reserve(files.size());
  for (const RunFile& f : files) ids.emplace_back(f.path);
  // Inputs come first: the later of two names is the one written.
  for (std::size_t j = 1; j < files.size(); ++j) {
    if (files[j].use == RunFile::Read || ids[j].IsDevice()) continue;
    for (std::size_t i = 0; i < j; ++i)
      if (ids[j].Same(ids[i])) RefuseSharedName(files[j], files[i]);
  }
  std::set<std::string> probed;
  for (const RunFile& f : files) {
    if (f.use != RunFile::Result) continue;
    const std::string folder = ReceivingFolder(f.path);
    if (folder.empty() || !probed.insert(folder).second) continue;
    if (const int err = ProbeFolder(folder)) {
      std::fprintf(stderr, "Error: cannot write in the folder '%s' of %s '%s': %s\n",
                   folder.c_str(), f.role.c_str(), f.path.c_str(), std::strerror(err));
      TarvexErrorExit();
    }
  }
}
