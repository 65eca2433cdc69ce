#pragma once
// A user's stop request (the flag the stop.txt watcher raises) in an engine
// run in a child process (LaplacianRunSupport.h), raised at a chosen moment:
// the run's console, exit code, progress.txt, bluptable.dat and the sum of
// LLbysub.dat.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/EngineFitOutput.h"
#include "tests/models/LaplacianRunSupport.h"

namespace refmodel {

struct StoppedRun {
  EngineRunResult run;
  int exitcode = -99;
  std::string progress;
  std::string bluptable;
  // The nonparametric step's files ("" when not written).
  std::string nparsupport;
  std::string etameansnp;
  // The sum of LLbysub.dat's subject values, and their count.
  double llbysubsum = NAN;
  int llbysubcount = 0;
};

// The engine run with the words given, the stop raised at the stopAfter-th
// subject run once the engine's iteration counter has reached
// stopInIteration and, when given, stopWhen holds.
inline StoppedRun RunWithStop(const std::vector<std::string>& words, EngineEntry engine,
                              int maxiter, long long stopAfter, int stopInIteration = 0,
                              bool (*stopWhen)() = nullptr, bool stopByFile = false) {
  datatest::TempDir dir;
  ChildEngineRun c;
  c.maxiter = maxiter;
  c.stopAfter = stopAfter;
  c.engine = engine;
  c.stopInIteration = stopInIteration;
  c.stopWhen = stopWhen;
  c.countRuns = true;  // counts subject runs, whether or not a likelihood reports observations
  c.stopByFile = stopByFile;
  ChildRun() = c;
  StoppedRun r;
  r.run = EngineInAChild(dir, words);
  const double code = NumberAfter(r.run.run.out, "RESULT exit code");
  if (!std::isnan(code)) r.exitcode = static_cast<int>(code);
  r.progress = ReadAll(dir.Path("progress.txt"));
  r.bluptable = ReadAll(dir.Path("bluptable.dat"));
  r.nparsupport = ReadAll(dir.Path("nparsupport.asc"));
  r.etameansnp = ReadAll(dir.Path("etameansnp.asc"));
  r.llbysubsum = LLbySubSum(dir.Path("LLbysub.dat"), &r.llbysubcount);
  return r;
}

}  // namespace refmodel
