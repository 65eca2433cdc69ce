// Start-up record files ("IniCovr.txt", "IniCarry.txt") and the capture of
// the covariate values that the bootstrap and the predictive check stratify
// by.
#include "data/StartupRecords.h"

#include <strings.h>

#include <set>

#include "data/ReadData.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"

std::map<std::string, std::vector<double>> allValues;

namespace {

// The id text of a level; "" for a level the data do not use (id -1).
const char* IdText(const CTarvex& run, double id) {
  return id < 0 ? "" : run.IdText((int)id);
}

void WriteRecordLine(const CTarvex& run, double id1, double id2, double id3,
                     double id4, double id5, const char* name, double value,
                     FILE* file) {
  if (!file) return;
  std::fprintf(file, "\"%s\", \"%s\", \"%s\", \"%s\", \"%s\", \"%s\", %.15g \n",
               IdText(run, id1), IdText(run, id2), IdText(run, id3),
               IdText(run, id4), IdText(run, id5), name, value);
  std::fflush(file);
}

}  // namespace

void CReadData::RecordSubjectInitialCovariate(CTarvex& run, double id1,
                                              double id2, double id3,
                                              double id4, double id5,
                                              const char* name, double value,
                                              FILE* file) {
  WriteRecordLine(run, id1, id2, id3, id4, id5, name, value, file);
}

void CReadData::RecordSubjectInitialCarry(CTarvex& run, double id1,
                                          double id2, double id3, double id4,
                                          double id5, const char* name,
                                          double value, FILE* file) {
  WriteRecordLine(run, id1, id2, id3, id4, id5, name, value, file);
}

void CReadData::RecordSubjectInitialCovariateForBootstrapStrat(
    CTarvex& run, double, double, double, double, double id5,
    const char* name, double value, FILE*) {
  if (this != &run.rd1 || iBootSeed < 0) return;
  const std::string* strat[3] = {&sBootStrat1, &sBootStrat2, &sBootStrat3};
  std::vector<double>* ids[3] = {&daBootStrat1Id, &daBootStrat2Id,
                                 &daBootStrat3Id};
  std::vector<double>* vals[3] = {&daBootStrat1Val, &daBootStrat2Val,
                                  &daBootStrat3Val};
  for (int k = 0; k < 3; ++k) {
    if (strcasecmp(name, strat[k]->c_str()) != 0) continue;
    ids[k]->push_back(id5);
    vals[k]->push_back(value);
  }
}

void CReadData::RecordSubjectCovariateForPredCheckStrat(
    CTarvex& run, double, double, double, double, double, const char* name,
    double value, FILE*) {
  if (this != &run.rd1) return;
  // The names are gathered once per process, at the first capture.
  static bool built = false;
  static std::set<std::string> names;
  if (!built) {
    built = true;
    names.insert(commonStrats.begin(), commonStrats.end());
    for (const auto& entry : individualStrats)
      names.insert(entry.second.begin(), entry.second.end());
  }
  if (names.count(name)) allValues[name].push_back(value);
}
