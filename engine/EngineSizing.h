#pragma once
// Creation and release of the arrays of an estimation run (the sizing call
// itself and cleanmemory are declared in EngineRoutines.h).

// The engine log, written by the first process.
constexpr const char* ENGINE_LOG_FILE = "tarvex7engine.log";

// Creates every array of the run with the given sizes (and totalobsnumber
// already set), all zeros. Called once per run by the sizing call; a second
// call ends the process with a message that names the array.
void allocateglobalarrays(int* hessiandimension, int* leneta, int* ntheta, int* nsub);
