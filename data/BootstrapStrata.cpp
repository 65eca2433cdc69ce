/*
 * Works on the driver's globals for three stratification options, reached through parallel arrays
 * of pointers. FindBootstrapStratColumns comes first: it sets the column indices, and an index of
 * -1 marks an option as unused for EndBootstrapStratSubject and BootstrapStratOptionsInUse.
 * EndBootstrapStratSubject then evens out the lists after each subject, so that they can be read
 * by subject position. WarnOfStrataWithoutBootstrap looks at the names alone and needs no columns
 * to have been found.
 */
#include "data/BootstrapStrata.h"

#include <cstdio>
#include <string>
#include <vector>

#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "mutil/MissingValue.h"

namespace {

// Entry k of each of these arrays belongs to the same option, so a change of order in one has to
// be made in all of them.
const char* const kOptions[3] = {"/bstrat", "/bstrat2", "/bstrat3"};
const std::string* const kNames[3] = {&sBootStrat1, &sBootStrat2, &sBootStrat3};
int* const kColumns[3] = {&jBootStrat1, &jBootStrat2, &jBootStrat3};
std::vector<double>* const kIds[3] = {&daBootStrat1Id, &daBootStrat2Id, &daBootStrat3Id};
std::vector<double>* const kValues[3] = {&daBootStrat1Val, &daBootStrat2Val,
                                         &daBootStrat3Val};

// The covariate names that rd's mappings give, each once, in their order.
std::string MappedCovariates(const CReadData& rd) {
  std::vector<std::string> names;
  for (const auto& m : rd.colmaps) {
    const auto* c = dynamic_cast<const CColumnMappingCovariate*>(m.get());
    if (!c) continue;
    bool seen = false;
    // The comparison is exact, so names that differ only in case are both listed.
    for (const std::string& n : names) seen = seen || n == c->sCovName;
    if (!seen) names.push_back(c->sCovName);
  }
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return list;
}

}  // namespace

void FindBootstrapStratColumns(const CReadData& rd) {
  for (int k = 0; k < 3; ++k) {
    // Emptied before the name is checked, so that an option not in use keeps no values from an
    // earlier call either.
    kIds[k]->clear();
    kValues[k]->clear();
    *kColumns[k] = -1;
    if (kNames[k]->empty()) continue;
    *kColumns[k] = rd.GetCovariateColumnIndex(*kNames[k], 0);
    if (*kColumns[k] >= 0) continue;
    // Stratifying by nothing would resample across all subjects in silence.
    const std::string mapped = MappedCovariates(rd);
    std::fprintf(stderr,
                 "Error: %s %s: the column definitions '%s' map no covariate of that name; "
                 "stratify by one of the covariates they map with covr(): %s\n",
                 kOptions[k], VisibleText(*kNames[k]).c_str(),
                 VisibleText(rd.sColDefFileName).c_str(),
                 mapped.empty() ? "(none)" : mapped.c_str());
    TarvexErrorExit();
  }
}

void EndBootstrapStratSubject(int nSubjects, double id5) {
  // A negative count would turn into a huge size_t below.
  if (nSubjects < 0) return;
  const size_t n = static_cast<size_t>(nSubjects);
  // With nSubjects 3, a list of 4 values loses the fourth and a list of 2 gains one marker.
  // Skipping the call for a subject without a value would let the next subject's value slip into
  // its place.
  for (int k = 0; k < 3; ++k) {
    if (*kColumns[k] < 0) continue;
    // A covariate mapped twice gave the subject two values: the first counts.
    if (kValues[k]->size() > n) kValues[k]->resize(n);
    if (kIds[k]->size() > n) kIds[k]->resize(n);
    while (kValues[k]->size() < n) kValues[k]->push_back(MISSING_VALUE);
    while (kIds[k]->size() < n) kIds[k]->push_back(id5);
  }
}

std::string BootstrapStratOptionsInUse() {
  std::string by;
  for (int k = 0; k < 3; ++k)
    if (*kColumns[k] >= 0)
      by += (by.empty() ? "" : " ") + std::string(kOptions[k]) + " " + VisibleText(*kNames[k]);
  return by;
}

void WarnOfStrataWithoutBootstrap() {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  std::string given;
  for (int k = 0; k < 3; ++k)
    if (!kNames[k]->empty())
      given += (given.empty() ? "" : " ") + std::string(kOptions[k]) + " " +
               VisibleText(*kNames[k]);
  if (given.empty()) return;
  std::fprintf(stderr,
               "Warning: %s is ignored: it stratifies the draw of a bootstrap replicate, and "
               "no /boot seed was given, so the data are fitted as they are.\n",
               given.c_str());
}
