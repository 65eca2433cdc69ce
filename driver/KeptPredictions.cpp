// Prediction runs kept from the engine's final pass for the residual table.
//
// The final pass runs every subject at its random effects and at zero
// random effects (the bases of its CWRES and WRES); the residual table
// (PRED, IPRED and the observation columns) needs the same two runs. The
// engine asks to keep the next run of a subject (keepnextprediction_) just
// before each of those; the table takes a kept run instead of running the
// subject again only where every input of the run is the same bit for bit:
// the fixed effects and residual-error parameters, the subject's row of
// random effects and the main standard deviation. A run is a function of
// those alone, so the table's values are the ones its own run would give.
#include "driver/KeptPredictions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/Tarvex.h"

namespace {

struct KeptRun {
  bool used = false;
  std::vector<double> key, x, tLastDose, pred, obs, varFunc;
  std::vector<int> whichDose, whichReset, whichObs;
};

// Two per subject: slot 0 for a run at zero random effects, 1 for another.
std::vector<KeptRun> kept;
int keepNext = -1;  // capacity of the arrays of the run to keep; -1: none
double mainSigma = 0.0;

double* EtaRow(int subject) { return eta ? eta + static_cast<long>(subject) * nEta5 : nullptr; }

// The inputs of a prediction run of the subject.
void Key(int subject, std::vector<double>& key) {
  const int nParams = GetNFixef() + GetNError();
  key.assign(args[0], args[0] + (nParams > 0 ? nParams : 0));
  if (const double* row = EtaRow(subject)) key.insert(key.end(), row, row + nEta5);
  key.push_back(mainSigma);
}

int Slot(int subject) {
  const double* row = EtaRow(subject);
  for (int k = 0; row && k < nEta5; ++k)
    if (row[k] != 0.0) return 1;
  return 0;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

template <class T>
void CopyOut(const std::vector<T>& from, T* to) {
  std::copy(from.begin(), from.end(), to);
}

}  // namespace

void keepnextprediction_(int* capacity) { keepNext = *capacity; }

void clearkeptpredictions_() {
  for (KeptRun& k : kept) k.used = false;
  keepNext = -1;
}

void NoteMainSigma(double sigma) { mainSigma = sigma; }

void KeepPredictionIfAsked(int subject, const double* x, const double* tLastDose,
                           const int* whichDose, const int* whichReset, const double* pred,
                           const double* obs, const double* varFunc, const int* whichObs, int n) {
  const int capacity = keepNext;
  keepNext = -1;
  if (capacity < 0 || subject < 0 || subject >= nid5 || n < 0 || n > capacity) return;
  if (kept.size() < 2 * static_cast<size_t>(nid5)) kept.resize(2 * static_cast<size_t>(nid5));
  KeptRun& k = kept[2 * static_cast<size_t>(subject) + Slot(subject)];
  Key(subject, k.key);
  k.x.assign(x, x + n);
  k.tLastDose.assign(tLastDose, tLastDose + n);
  k.pred.assign(pred, pred + n);
  k.obs.assign(obs, obs + n);
  k.varFunc.assign(varFunc, varFunc + n);
  k.whichDose.assign(whichDose, whichDose + n);
  k.whichReset.assign(whichReset, whichReset + n);
  k.whichObs.assign(whichObs, whichObs + n);
  k.used = true;
}

bool TakeKeptPrediction(int subject, double* x, double* tLastDose, int* whichDose,
                        int* whichReset, double* pred, double* obs, double* varFunc,
                        int* whichObs, int capacity, int* n) {
  if (subject < 0 || 2 * static_cast<size_t>(subject) + 1 >= kept.size()) return false;
  const KeptRun& k = kept[2 * static_cast<size_t>(subject) + Slot(subject)];
  if (!k.used || static_cast<int>(k.pred.size()) > capacity) return false;
  static std::vector<double> now;
  Key(subject, now);
  if (!SameBits(now, k.key)) return false;
  CopyOut(k.x, x);
  CopyOut(k.tLastDose, tLastDose);
  CopyOut(k.whichDose, whichDose);
  CopyOut(k.whichReset, whichReset);
  CopyOut(k.pred, pred);
  CopyOut(k.obs, obs);
  CopyOut(k.varFunc, varFunc);
  CopyOut(k.whichObs, whichObs);
  *n = static_cast<int>(k.pred.size());
  return true;
}
