// Recording of predictions into the caller's arrays (prediction runs) or,
// while gathering, hand-over to the user tables.
#include "MUtil.h"

#include <climits>

namespace {
bool predGathering = false;
int* _nPrediction = nullptr;
double* _daXPrediction = nullptr;
double* _taLastDose = nullptr;
int* _iaWhichDose = nullptr;
int* _iaWhichReset = nullptr;
double* _daYPrediction = nullptr;
double* _daYObservation = nullptr;
double* _daVarianceFunction = nullptr;
int* _iaWhichObs = nullptr;
int _nEta = 0;
double* _daYdK = nullptr;
double* _daSdK = nullptr;
// The number of entries the caller's arrays hold.
int _capacity = INT_MAX;
}  // namespace

void SetPredCapacity(int capacity) { _capacity = capacity; }

void SetPredArrays(int* nPrediction, double* daXPrediction, double* taLastDose,
                   int* iaWhichDose, int* iaWhichReset, double* daYPrediction,
                   double* daYObservation, double* daVarianceFunction, int* iaWhichObs) {
  _nPrediction = nPrediction;
  _daXPrediction = daXPrediction;
  _taLastDose = taLastDose;
  _iaWhichDose = iaWhichDose;
  _iaWhichReset = iaWhichReset;
  _daYPrediction = daYPrediction;
  _daYObservation = daYObservation;
  _daVarianceFunction = daVarianceFunction;
  _iaWhichObs = iaWhichObs;
  _nEta = 0;
  _daYdK = nullptr;
  _daSdK = nullptr;
}

void SetGradArrays(int nEta, double* dYdK, double* dSdK) {
  _nEta = nEta;
  _daYdK = dYdK;
  _daSdK = dSdK;
}

void StartPredGathering() { predGathering = true; }
void StopPredGathering() { predGathering = false; }
int IsPredGatheringMode() { return predGathering ? 1 : 0; }

void RecordObservation(double t, double tLastDose, int iWhichDose, int iWhichReset,
                       double yPred, double yObs, double varFn, int iWhichObs) {
  if (predGathering) {
    AddPred(t, yPred, iWhichObs, iWhichReset);
    return;
  }
  // No arrays installed: nothing asked for predictions.
  if (_nPrediction == nullptr) return;
  // The caller sized the arrays for every observation of the subject; a
  // model that reports more is counted on but not stored, so that the caller
  // can refuse the count without anything written past its arrays.
  const int k = *_nPrediction;
  *_nPrediction = k + 1;
  if (k >= _capacity) return;
  _daXPrediction[k] = t;
  _taLastDose[k] = tLastDose;
  _iaWhichDose[k] = iWhichDose;
  _iaWhichReset[k] = iWhichReset;
  _daYPrediction[k] = yPred;
  _daYObservation[k] = yObs;
  _daVarianceFunction[k] = varFn;
  _iaWhichObs[k] = iWhichObs;
}

void RecordObservationGradient(double dYdEta, double dSdEta, int iEta) {
  if (_nEta <= 0 || _nPrediction == nullptr) return;
  const int row = *_nPrediction - 1;
  if (row < 0 || row >= _capacity) return;
  const int idx = iEta + _nEta * row;
  if (_daYdK != nullptr) _daYdK[idx] = dYdEta;
  if (_daSdK != nullptr) _daSdK[idx] = dSdEta;
}
