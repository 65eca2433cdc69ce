#pragma once
// Whether a file the user named can be read, and if not, why: the one test
// behind the refusals of a /fixef file and of a flag file that cannot be read.
#include <cstdio>
#include <string>

// 0 when the file opens and its first byte (if any) can be read; else the
// errno value that says why not (a folder opens, but is no file to read:
// EISDIR). std::strerror gives the reason's text.
int UnreadableFileError(const std::string& path);

// After reads of file begun with errno set to 0: 0 when none failed, else
// the errno value of the failure (EIO when the library left none).
int StreamReadError(std::FILE* file);
