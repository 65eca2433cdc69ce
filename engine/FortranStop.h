#pragma once
// The end of the process for a numerical routine that cannot go on: writes
// "STOP " and the text and a line end to the standard error stream and ends
// with status 1. In an MPI job the whole job ends with it, so that no other
// process waits at a collective for this one.
[[noreturn]] void FortranStop(const char* text);
