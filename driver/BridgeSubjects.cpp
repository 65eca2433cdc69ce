// Engine bridge: the current subject, the parameters the engine hands over,
// the objectives and the prediction runs.
#include <cstring>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/DataBuffer.h"
#include "data/InputChecks.h"
#include "driver/KeptPredictions.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "eval/Interp.h"
#include "eval/LikelihoodObjectives.h"

namespace {

// Whether the eta objectives add the random effects' normal prior: the
// methods whose engines minimise the joint density of data and etas.
int PriorFlag() {
  switch (iMethod) {
    case 1: case 2: case 5: case 6: case 7: case 9: case 100:
      return 1;
    default:
      return 0;
  }
}

// The record of the subject the engine selected with setisub_; a number
// outside the records ends the run instead of reading past them.
const SubjectRecord& CurrentSubject() {
  if (!subjects || iSubj < 0 || iSubj >= nSubjectRecords)
    ThrowModelException("engine bridge: subject number " +
                        std::to_string(iSubj) + " is out of range");
  return subjects[iSubj];
}

// The current subject's id becomes restartId and its rows the current rows
// of args; returns its first instruction in stream 1.
const unsigned char* SelectCurrentSubject() {
  const SubjectRecord& r = CurrentSubject();
  restartId = r.id;
  for (int k = 0; k < 5; ++k) args[k + 1] = r.rows[k];
  return r.pos1;
}

// The current subject's level-5 row of the eta table.
double* CurrentEtaRow() { return eta + static_cast<long>(iSubj) * nEta5; }

}  // namespace

void setisub_(int* i) { iSubj = *i; }

void throwsubjectexception_(int* i, const char* text) {
  const int saved = iSubj;
  iSubj = *i;
  const SubjectRecord& r = CurrentSubject();
  iSubj = saved;
  ThrowModelException(std::string("Subject \"") + tarvex.IdText(r.id.data[4]) + "\": " + text);
}

void seteta_(double* values) {
  if (nEta5 <= 0) return;
  CurrentSubject();
  double* row = CurrentEtaRow();
  for (int k = 0; k < nEta5; ++k) row[k] = values[k];
}

void settheta_(double* theta) {
  const int n = GetNTheta();
  for (int i = 0; i < n; ++i) args[0][iaTheta2FixefErr[i]] = theta[i];
}

void fcneta_(int* /*n*/, double* values, double* f) {
  const unsigned char* p = SelectCurrentSubject();
  llEta5(nEta5, values, f, PriorFlag(), p);
}

int etaobjectivehasprior_() { return PriorFlag(); }

void fcndfdeta_(int* n, double* values, double* f, double* g) {
  const unsigned char* p = SelectCurrentSubject();
  llEta5Grad(*n, values, f, g, PriorFlag(), p);
}

void fcntheta1_(int* n, double* theta, double* f) {
  llTheta(n, theta, f, tarvex.stream1.byteBuf);
}

void FCNTHETA(int* n, double* theta, double* f) {
  llTheta(n, theta, f, tarvex.stream1.byteBuf);
}

void fcntheta1bysub_(int* n, double* theta, double* values) {
  llThetaBySubject(n, theta, values);
}

void getunusablesubjects_(int* n, double* theta, char* text, int len) {
  if (len <= 0) return;
  std::vector<double> values(nSubjectRecords > 0 ? nSubjectRecords : 0);
  if (!values.empty()) llThetaBySubject(n, theta, values.data());
  // The first few subjects by name, the rest counted.
  const int kNamed = 5;
  std::string list;
  int unusable = 0;
  for (int s = 0; s < (int)values.size(); ++s) {
    if (values[s] > -1e60 && values[s] < 1e60) continue;
    if (++unusable <= kNamed)
      list += (list.empty() ? "" : ", ") + SubjectWords(subjects[s].id.data);
  }
  if (unusable > kNamed)
    list += " and " + std::to_string(unusable - kNamed) + " more";
  std::memset(text, ' ', (size_t)len);
  std::memcpy(text, list.data(), list.size() < (size_t)len ? list.size() : (size_t)len);
}

namespace {

// The prediction runs: restartId and every row of args set to the current
// subject's row of the eta table.
const unsigned char* SelectPredictionSubject() {
  const SubjectRecord& r = CurrentSubject();
  restartId = r.id;
  double* row = CurrentEtaRow();
  for (int k = 1; k <= 5; ++k) args[k] = row;
  return r.pos1;
}

}  // namespace

void getpred_(double* daXPrediction, double* taLastDose, int* iaWhichDose,
              int* iaWhichReset, double* daYPrediction, double* daYObservation,
              double* daVarianceFunction, int* iaWhichObs, int* nPrediction) {
  const unsigned char* p = SelectPredictionSubject();
  int nObs = 0, ok = 1;
  // The run appends to what the arrays hold (nPrediction entries): only a
  // run into empty arrays can be kept whole.
  const int before = *nPrediction;
  PredOneSubject(&nObs, &p, restartId, &ok, nPrediction, daXPrediction,
                 taLastDose, iaWhichDose, iaWhichReset, daYPrediction,
                 daYObservation, daVarianceFunction, iaWhichObs);
  KeepPredictionIfAsked(iSubj, daXPrediction, taLastDose, iaWhichDose, iaWhichReset,
                        daYPrediction, daYObservation, daVarianceFunction, iaWhichObs,
                        ok && before == 0 ? *nPrediction : -1);
  if (!ok) ThrowSubjectModelException(restartId.data[4]);
}

void newgetpred_(double* daXPrediction, double* taLastDose, int* iaWhichDose,
                 int* iaWhichReset, double* daYPrediction,
                 double* daYObservation, double* daVarianceFunction,
                 double* dYdK, double* dSdK, int* iaWhichObs,
                 int* nPrediction) {
  const unsigned char* p = SelectPredictionSubject();
  int nObs = 0, ok = 1;
  NewPredOneSubject(&nObs, &p, restartId, &ok, nPrediction, daXPrediction,
                    taLastDose, iaWhichDose, iaWhichReset, daYPrediction,
                    daYObservation, daVarianceFunction, dYdK, dSdK,
                    iaWhichObs);
  if (!ok) ThrowSubjectModelException(restartId.data[4]);
}
