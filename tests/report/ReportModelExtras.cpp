// The entry points the result-output tests give the model of this build in
// place of its own (see CMakeLists.txt).
#undef GetNSecondary
#undef GetSecondary
#undef GetSecondaryName
#undef GetNumCVMean
#undef GetCVMeanName
#undef GetCVMean
#undef NewGetPred
#undef GetPredName
#include <cstring>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/Tarvex.h"
#include "tests/report/ReportModelExtras.h"

// OutputRun assigns a fresh ReportModelExtras in SetUp and TearDown, so one test's settings and
// recorded calls do not reach the next.
ReportModelExtras reportModel;

namespace {
const char* const kSecondaryNames[2] = {"S0", "VmaxOverKm"};
const char* const kCVNames[2] = {"WT", "AGE"};
const double kCVMeans[2] = {70, 41.5};
}  // namespace

extern "C" {
void WorkModel_NewGetPred(int bGenGradients, int* pnObs, double* zzY,
                          double* zzIRate, double tObs, const char* name,
                          double y);

void NewGetPred(int bGenGradients, int* pnObs, double* zzY, double* zzIRate,
                double tObs, const char* name, double y) {
  // The limit itself is kept: with 6, an observation at 6 passes and one at 6.5 goes on to the
  // check of its random effects.
  if (reportModel.dropPopulationObsAfter >= 0 &&
      tObs > reportModel.dropPopulationObsAfter && args[5]) {
    // One nonzero effect makes the run an individual one; with nEta5 at 0 the run counts as
    // population.
    bool population = true;
    for (int k = 0; k < nEta5; ++k) population = population && args[5][k] == 0;
    // Returning before the forward call leaves *pnObs as it was.
    if (population) return;
  }
  WorkModel_NewGetPred(bGenGradients, pnObs, zzY, zzIRate, tObs, name, y);
}

void WorkModel_GetPredName(int* i, char* name);
void GetPredName(int* i, char* name) {
  if (*i == 0 && !reportModel.predName.empty()) {
    std::strcpy(name, reportModel.predName.c_str());
    return;
  }
  WorkModel_GetPredName(i, name);
}

int GetNSecondary() { return reportModel.nSecondary; }
void GetSecondary(int* n, double* sec) {
  *n = reportModel.nSecondary;
  const double* fixef = args[0];  // the parameter vector the model reads
  // Recorded whatever *n is, so args[0] must hold at least three values even when no secondary is
  // asked for.
  reportModel.secondaryCalls.push_back({fixef[0], fixef[1], fixef[2]});
  if (*n > 0) sec[0] = fixef[0];
  if (*n > 1) sec[1] = fixef[1] / fixef[2];
}
void GetSecondaryName(int* i, char* name) {
  // Cleared first, so index 2 with nSecondary 3 gives an empty name.
  name[0] = '\0';
  if (*i >= 0 && *i < reportModel.nSecondary && *i < 2)
    std::strcpy(name, kSecondaryNames[*i]);
}
void GetNumCVMean(int* n) { *n = reportModel.nCVMean; }
void GetCVMeanName(int* i, char* name) {
  if (*i >= 0 && *i < 2) std::strcpy(name, kCVNames[*i]);
}
void GetCVMean(int* i, double* v) {
  // Bounded by the table, not by nCVMean; another index leaves *v unchanged.
  if (*i >= 0 && *i < 2) *v = kCVMeans[*i];
}
}
