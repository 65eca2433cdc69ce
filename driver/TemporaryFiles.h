#pragma once
// The temporary files of one process (staged result files, folder probes):
// each is named here before it is created and forgotten once it is renamed
// into place or removed, so that every end of the process can remove the
// ones still there. The list can be read from a signal handler: it lives in
// storage that is never freed, and a signal handler only reads it and calls
// unlink.

// A name in the list; null when the path is too long to be kept (the
// file is then still removed by its owner, but not by a signal handler).
struct TemporaryFileSlot;

// Adds path to the list. Call before the file is created.
TemporaryFileSlot* NameTemporaryFile(const char* path);
// Takes the name out of the list (the file was renamed or removed). Null is
// allowed.
void ForgetTemporaryFile(TemporaryFileSlot* slot);
// Removes every file of the list and empties it.
void RemoveTemporaryFiles();

// From the call on, SIGHUP (a closed terminal or ssh session), SIGINT,
// SIGQUIT, SIGTERM and the other signals that end a process by default
// (SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU at a CPU-time limit,
// SIGVTALRM, SIGPROF) remove the files of the list and end the process with
// status 128 + the signal number (SIGQUIT too, without a core file). A
// signal that the process was started ignoring (a background job's SIGINT,
// SIGHUP under nohup) stays ignored.
void RemoveTemporaryFilesOnSignals();
