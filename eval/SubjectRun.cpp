// Subject wrappers around the interpreter, and the small state functions of
// the interpreter unit that the model and the rest of the system call.
#include <algorithm>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/EarlyStop.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"
#include "eval/InterpState.h"

namespace {

// The OK flag of the LLOneSubject call whose gradient run the model's
// GetLLGradientEta is doing (null otherwise): the model runs the subject
// through LLOneSubject1 with an OK flag of its own, whose failure must still
// reach the caller.
int* gradientCallerOK = nullptr;

// Points gradientCallerOK at a caller's flag for one gradient run, also when
// the run ends with an exception.
class GradientRunScope {
 public:
  explicit GradientRunScope(int* pOK) : saved_(gradientCallerOK) {
    gradientCallerOK = pOK;
  }
  ~GradientRunScope() { gradientCallerOK = saved_; }
  GradientRunScope(const GradientRunScope&) = delete;
  GradientRunScope& operator=(const GradientRunScope&) = delete;

 private:
  int* saved_;
};

// Runs Interp from *pp; a stop request ends the subject quietly (the
// end-of-subject steps of Interp do not run, EndSubject does).
void RunSubject(const unsigned char** pp, int bGenGradients, double* dLL,
                double* dLLdEta, const SubjectId& id, int* pnObs, int* pOK,
                InterpMode mode, int bSampleEpsilon, int unused, int bForVPC,
                int bSimulating) {
  pc = *pp;
  // Every subject starts sound: a failure of an earlier subject must not
  // end this one before it starts.
  bOK = 1;
  InitSubject();
  try {
    Interp(bGenGradients, dLL, dLLdEta, id, pnObs, pOK, mode, bSampleEpsilon,
           unused, bForVPC);
  } catch (const EarlyStopException&) {
    interp_detail::pRunOK = nullptr;
  }
  EndSubject(bSimulating);
  *pp = pc;
}

}  // namespace

void LLOneSubject1(int bGenGradients, int /*nEta*/, int* pnObs,
                   const unsigned char** pp, const SubjectId& id, double* dLL,
                   double* dLLdEta, int* pOK) {
  RunSubject(pp, bGenGradients, dLL, dLLdEta, id, pnObs, pOK,
             InterpLikelihood, 1, 0, 0, 0);
  if (gradientCallerOK && pOK && *pOK == 0) *gradientCallerOK = 0;
}

void LLOneSubject(int bGenGradients, int* pnObs, const unsigned char** pp,
                  const SubjectId& id, int* pOK, double* dLL, double* dGrad) {
  if (!bGenGradients) {
    RunSubject(pp, 0, dLL, dGrad, id, pnObs, pOK, InterpLikelihood, 1, 0, 0,
               0);
    return;
  }
  if (_piState) *_piState = 1;
  bOK = 1;
  {
    GradientRunScope scope(pOK);
    GetLLGradientEta(pnObs, pp, id, dLL, dGrad);
  }
  // A model failure clears the run's flag even where the model's own flag
  // of the gradient run did not see it.
  if (pOK && !IsOK()) *pOK = 0;
}

void PredOneSubject(int* pnObs, const unsigned char** pp, const SubjectId& id,
                    int* pOK, int* nPrediction, double* daXPrediction,
                    double* taLastDose, int* iaWhichDose, int* iaWhichReset,
                    double* daYPrediction, double* daYObservation,
                    double* daVarianceFunction, int* iaWhichObs) {
  SetPredArrays(nPrediction, daXPrediction, taLastDose, iaWhichDose,
                iaWhichReset, daYPrediction, daYObservation,
                daVarianceFunction, iaWhichObs);
  double ll = 0, grad = 0;
  RunSubject(pp, 0, &ll, &grad, id, pnObs, pOK, InterpPredictions, 1, 0, 0,
             0);
}

void NewPredOneSubject1(int bGenGradients, int nEta, int* pnObs,
                        const unsigned char** pp, const SubjectId& id, int* pOK,
                        int* nPrediction, double* daXPrediction,
                        double* taLastDose, int* iaWhichDose, int* iaWhichReset,
                        double* daYPrediction, double* daYObservation,
                        double* daVarianceFunction, double* dYdK, double* dSdK,
                        int* iaWhichObs) {
  SetPredArrays(nPrediction, daXPrediction, taLastDose, iaWhichDose,
                iaWhichReset, daYPrediction, daYObservation,
                daVarianceFunction, iaWhichObs);
  if (bGenGradients) SetGradArrays(nEta, dYdK, dSdK);
  double ll = 0, grad = 0;
  RunSubject(pp, bGenGradients, &ll, &grad, id, pnObs, pOK, InterpPredictions,
             1, 0, 0, 0);
}

void SimOneSubject(const unsigned char** pp, const SubjectId& id, int* pOK,
                   int bSampleEpsilon, int unused, int bForVPC) {
  double ll = 0, grad = 0;
  int n = 0;
  RunSubject(pp, 0, &ll, &grad, id, &n, pOK, InterpSimulation, bSampleEpsilon,
             unused, bForVPC, 1);
  // A simulation records values past the subject's last event too (grid and
  // listed times up to the run's time limit): a failure there, after the
  // interpreter's own end-of-run check, fails the run as well.
  if (pOK && !IsOK()) *pOK = 0;
}

void Init1OneSubject(const unsigned char** pp, const SubjectId& id, int* pOK) {
  double ll = 0, grad = 0;
  int n = 0;
  RunSubject(pp, 0, &ll, &grad, id, &n, pOK, InterpInitialCovariates, 1, 0, 0,
             0);
}

void ResetInteg() {
  // The state and rate vectors were sized for the model when the
  // interpreter was set up.
  std::fill(gY.begin(), gY.end(), 0.0);
  std::fill(gIRate.begin(), gIRate.end(), 0.0);
  globalY[nIntegAll] = 1;
}

void ResetUrine() {
  for (size_t i = nIntegAll - nUrine - nEvent; i < nIntegAll - nEvent; ++i)
    globalY[i] = 0;
}

void QDX4ResetEvent() {
  for (size_t i = nIntegAll - nEvent; i < nIntegAll; ++i) globalY[i] = 0;
}

void ResetGradient() {}

int GetVarValue(const char* name, double* pv) {
  return GetVarValue(name, pv, globalY);
}

void SetVarValue(const char* name, double* pv) {
  SetVarValue(name, pv, globalY);
}

void StartDroppingOut() { _bDroppingOut = 1; }
void StopDroppingOut() { _bDroppingOut = 0; }
