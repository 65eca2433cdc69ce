#include "driver/Progress.h"
#include "engine/EngineRoutines.h"

#include <cstdio>

#include "ModelAPI.h"
#include "eval/Interp.h"

void startprogress_() {
  int nSubj = 0, nObs = 0;
  double maxTime = -1.0;
  CountSubjObs(nSubj, nObs, maxTime);
  WriteProgressCounts(nSubj, nObs);
}

void WriteProgressCounts(int nSubj, int nObs) {
  std::FILE* f = std::fopen("progress.txt", "w");
  if (!f) return;
  std::fprintf(f, "(nSubj = %d)\n", nSubj);
  std::fprintf(f, "(nObs = %d)\n", nObs);
  std::fflush(f);
  std::fclose(f);
}

void reportprogress_(int* iteration, double* ll) {
  std::FILE* f = std::fopen("progress.txt", "a");
  if (!f) return;
  std::fprintf(f, "(Iteration = %d\n", *iteration);
  std::fprintf(f, "\t(LL = %.9g)\n", *ll);
  int nFixef = GetNFixef();
  for (int i = 0; i < nFixef; ++i) {
    // The model writes a NUL-terminated name; its names are far shorter.
    char name[1024];
    name[0] = '\0';
    GetFixefName(&i, name);
    double value = 0;
    GetVarValue(name, &value);
    std::fprintf(f, "\t(%s = %g)\n", name, value);
  }
  std::fputs("\t)\n", f);
  std::fflush(f);
  std::fclose(f);
}
