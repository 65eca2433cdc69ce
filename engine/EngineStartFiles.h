#pragma once
// The engine's files that wait for the run's start to be accepted
// (driver/RunStart.h), so that a run refused at its start leaves those of
// the run before as they were: the engine log begun before the acceptance
// is written to a hidden file beside "tarvex7engine.log" and takes its name
// then; a missing "tarvexflags.asc", which a run leaves as an empty file
// (the flag file as read: nothing), is made then.
#include <string>

// The file the engine log is written to: "tarvex7engine.log", or the hidden
// file of a log begun before the run is accepted; fresh: the log is begun
// (afresh) here.
std::string EngineLogPath(bool fresh);
// Makes the missing "tarvexflags.asc" empty, at once or when the run is
// accepted.
void MakeMissingFlagFile();
// A log begun before the acceptance takes its name (a rename that fails
// ends the run, naming the log).
void PlaceHeldEngineLog();
// At the run's acceptance: the log takes its name, the flag file is made.
void PlaceHeldEngineFiles();
