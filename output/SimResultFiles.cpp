/*
 * Swaps newly opened files into the caller's handler and turns write errors found at closing into
 * model exceptions.
 */
#include "output/SimResultFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/ModelException.h"

void OpenSimResultFile(FileHandler& file, const std::string& path) {
  // If this throws, `file` still holds its old file.
  FileHandler opened(path, FileHandler::Write);
  file.close();
  file.swap(opened);
}

void CloseSimResultFile(FileHandler& file) {
  if (!file.is_open()) return;
  std::FILE* f = file.fp();
  errno = 0;
  // ferror also catches earlier failed writes; errno then stays 0 if the flush succeeds.
  const bool failed = std::fflush(f) != 0 || std::ferror(f) != 0;
  const int error = errno;
  file.close();
  if (failed)
    ThrowModelException("Unable to write file '" + file.path() + "'" +
                        (error ? std::string(": ") + std::strerror(error)
                               : std::string()));
}
