// The shared work arrays of the per-subject routines.
#include "engines/conditional/ConditionalWork.h"

#include <climits>

#include "MUtil.h"
#include "engine/CensoredObservations.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/SubjectFailure.h"

// Owns the shared buffers and runs the current subject's model with them. The buffers must be
// grown before a prediction run, because getpred_ receives bare pointers into them. Prediction and
// objective runs both go through TrialModelRun, which reports a failed run as false.
ConditionalWork conditionalwork;
long long conditionalmodelruns = 0;

namespace {

// Keeps at least one element, even for a size of 0. Growing may move the storage, so pointers
// taken earlier no longer hold.
template <class T>
void Grow(std::vector<T>& v, std::size_t n) {
  if (n < 1) n = 1;
  if (v.size() < n) v.resize(n);
}

}  // namespace

void ConditionalWork::FitObservations(int nobsmax) {
  const std::size_t m = nobsmax > 0 ? static_cast<std::size_t>(nobsmax) : 1;
  for (auto* v : {&x, &lastDose, &ypred, &yobs, &varfun, &ypredPlus, &ypredMinus, &yobsTrial,
                  &varfunTrial, &zouter, &cwresraw})
    Grow(*v, m);
  for (auto* v : {&whichDose, &whichReset, &whichObs}) Grow(*v, m);
}

void ConditionalWork::Fit(int nobsmax, int leneta, int nsub) {
  FitObservations(nobsmax);
  const std::size_t ne = leneta > 0 ? static_cast<std::size_t>(leneta) : 1;
  const std::size_t ns = nsub > 0 ? static_cast<std::size_t>(nsub) : 1;
  for (auto* v : {&steplinz, &xplsblup, &gradblup, &stepsz, &anbr, &etaTrial, &firstmode})
    Grow(*v, ne);
  for (auto* v : {&hessslice, &hessfd, &hinv, &firsthess}) Grow(*v, ne * ne);
  // One matrix per subject: 3 etas and 10 subjects need 90 elements.
  Grow(etainvhessaccbysub, ne * ne * ns);
  Grow(subjectScratch, ns);
  Grow(rowScratch, ns);
}

PredictionRoom::PredictionRoom() {
  const int size = static_cast<int>(conditionalwork.ypred.size()), n = global_variables.nobsmax;
  // The smaller of the two limits wins: nobsmax 50 with arrays of 40 gives 40.
  SetPredCapacity(n < size ? n : size);
}
// Lifts the limit entirely instead of restoring an earlier one, so an inner room would end an
// outer one's protection.
PredictionRoom::~PredictionRoom() { SetPredCapacity(INT_MAX); }

bool ConditionalPredict(double* ypred, double* yobs, double* varfun, int* nobs) {
  ConditionalWork& w = conditionalwork;
  *nobs = 0;
  ++conditionalmodelruns;
  // Named so that the limit lasts until the run has returned.
  const PredictionRoom room;
  return TrialModelRun(global_variables.izub, [&] {
    getpred_(w.x.data(), w.lastDose.data(), w.whichDose.data(), w.whichReset.data(), ypred,
             yobs, varfun, w.whichObs.data(), nobs);
  });
}

void ConditionalModelObjective(int* n, double* eta, double* f) {
  if (subjectcensoredleftout(global_variables.izub)) {
    // This path adds nothing to the run count here.
    fcnxeta(n, eta, f);
    return;
  }
  ++conditionalmodelruns;
  if (!TrialModelRun(global_variables.izub, [&] { fcneta_(n, eta, f); })) *f = kRejectedPoint;
}
