// Whether a named file can be read (driver/ReadableFile.h).
#include "driver/ReadableFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

// Opens the file, rules out a folder, then tries to read one byte.
int UnreadableFileError(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return errno;
  struct stat st;
  int err = 0;
  if (::fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else {
    // StreamReadError would otherwise report a stale errno as the cause.
    errno = 0;
    if (std::getc(file) == EOF) err = StreamReadError(file);
  }
  std::fclose(file);
  return err;
}

int StreamReadError(std::FILE* file) {
  // An empty file gives EOF without the error flag, so it counts as readable.
  if (!std::ferror(file)) return 0;
  return errno ? errno : EIO;
}
