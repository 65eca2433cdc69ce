#pragma once
// Message unit 27 of the ODE solvers: the text file "fort.27" in the working
// directory. Nothing is created until the first record is written; the unit
// then stays open. It is always opened for appending, never truncated, so
// several MPI processes that share a working directory add to one file
// without destroying each other's records (the driver removes an old file
// once at start-up). Every record is flushed as one complete line, so the
// lines of different processes never interleave within a line.
#include <string>

namespace odemsg {

constexpr int kUnit = 27;
constexpr const char* kFileName = "fort.27";

// Appends one line (the record text plus a line end) to "fort.27".
void WriteLine(const std::string& line);
// Flushes pending output (records are flushed as they are written; this
// exists for the places that flush explicitly).
void Flush();
// Closes the unit; a later record opens it again for appending.
void Close();
bool IsOpen();

}  // namespace odemsg
