#pragma once
// Result writers that this build does not have yet: each says on the
// standard error stream which output it would have written, and the run goes
// on to the next writer; the estimation driver then ends the run with status
// 1, so that an incomplete set of results is never reported as complete.

// Prints "Error: <what> is not available in this build." and records it.
void ResultWriterUnavailable(const char* what);
// Whether a writer reported itself unavailable in this process.
bool ResultWritersIncomplete();
// For tests: forget what was recorded.
void ResetResultWriterStatus();
