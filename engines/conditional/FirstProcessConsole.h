#pragma once
// A console record of the conditional engines: the first process prints it,
// the others nothing (every process runs the same steps).
#include <cstdio>

#include "engine/EngineRoutines.h"
#include "ode/FortranFormat.h"

inline void Console(const fortfmt::Record& r) {
  if (myid == 0) r.Write(stdout);
}
