#pragma once
// Services whose subsystem is not built yet end the run through here: they
// must never pretend to succeed.

// Prints "Error: <what> is not available in this build.\n" on the standard
// error stream and ends the process with status 1.
[[noreturn]] void PlaceholderReached(const char* what);
