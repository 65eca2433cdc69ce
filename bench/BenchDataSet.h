#pragma once
// A benchmark's data set read in a scratch directory, which becomes the
// current one (the input writes its start-up files there), with the engine
// state sized for it (tests/models/ModelData.h). The paths may be relative
// to the directory the benchmark was started in.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/EngineRunSetup.h"
#include "tests/models/ModelData.h"

namespace benchdata {

inline std::string Absolute(const char* path) {
  char buf[4096];
  return realpath(path, buf) ? std::string(buf) : std::string(path);
}

inline void Load(const char* colsPath, const char* dataPath, int method) {
  const std::string cols = Absolute(colsPath), data = Absolute(dataPath);
  char dir[] = "/tmp/engine_bench_XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::perror("scratch directory");
  refmodel::ReadModelData(cols, data, method);
  refmodel::SizeEngineForData();
}

// The start of an engine benchmark: the data set of argv[1] and argv[2] read
// for the method, the initial estimates (or those of the command line) and
// the model's ODE level; the level, or -1 (with the usage printed) when the
// command line names no data set.
inline int Start(int argc, char** argv, int method) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s cols.txt data.csv [thetas omega-diagonal]\n", argv[0]);
    return -1;
  }
  Load(argv[1], argv[2], method);
  enginesetup::Initial(argc, argv);
  return enginesetup::UseModelOdeLevel();
}

// Start, and the line that describes the data set and the level.
inline int StartAndDescribe(int argc, char** argv, int method) {
  const int level = Start(argc, argv, method);
  if (level < 0) return level;
  const GlobalVariables& g = global_variables;
  std::printf("%d subjects, %d observations, %d random effects, ODE level %d\n", g.nsub,
              g.nobstotal, g.leneta, level);
  std::fflush(stdout);
  return level;
}

}  // namespace benchdata
