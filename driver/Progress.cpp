#include "driver/Progress.h"
#include "engine/EngineRoutines.h"

#include <cstdio>
#include <vector>

#include "driver/Tarvex.h"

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

void reportprogress_(int* iteration, double* ll, const double* theta) {
  std::FILE* f = std::fopen("progress.txt", "a");
  if (!f) return;
  // The fixed effects are those of the thetas given, in the user's units:
  // the model's values are read with those thetas put in its parameter
  // vector for the moment (whatever point the engine evaluated last, or the
  // minimiser's own coordinates, may be there), and its values put back.
  const int nTheta = theta ? GetNTheta() : 0;
  std::vector<double> held(nTheta > 0 ? nTheta : 0);
  for (int i = 0; i < nTheta; ++i) {
    held[i] = args[0][iaTheta2FixefErr[i]];
    args[0][iaTheta2FixefErr[i]] = theta[i];
  }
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
  for (int i = 0; i < nTheta; ++i) args[0][iaTheta2FixefErr[i]] = held[i];
  std::fputs("\t)\n", f);
  std::fflush(f);
  std::fclose(f);
}
