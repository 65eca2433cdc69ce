#pragma once
// A benchmark's data set read in a scratch directory, which becomes the
// current one (the input writes its start-up files there), with the engine
// state sized for it (tests/models/ModelData.h). The paths may be relative
// to the directory the benchmark was started in.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace benchdata
