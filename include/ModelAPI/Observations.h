#pragma once
// Model interface: observations, likelihood, predictions and
// simulation. Include ModelAPI.h.
//
// Each observation record of the data reaches the model with the observed
// variable's name and value y at the current time: in likelihood runs
// through GetLL or NewGetLL, in prediction runs through NewGetPred, in
// simulation runs through Simulate. Each first checks the name (another
// name: no effect), computes the prediction (for a Gaussian observation)
// and its residual standard deviation s = sigma * f, sigma the error term's
// standard deviation and f the variance-function factor (1 for an additive
// error, sqrt(1 + (r * prediction)^2) for a combined one), and stores
// "Error (Model): non-finite _ypred", "Error (Model): non-finite _sig" or
// "Error (Model): zero _sig" when they are unusable (the evaluation goes
// on). A BQL observation (bBql set; y is then the limit of quantification)
// scores log Phi((y - prediction)/s) (lphi) instead of the normal density
// (lnorm).
//
// An observed variable of another kind (a count, a category, an event:
// ModelAPI/ObsType.h) has no error term (GetPredObsError -1): GetLL and
// NewGetLL add log P(y) of the model's own distribution, given the random
// effects, and the prediction entry points record that distribution's mean
// and variance (see NewGetPred and Simulate below;
// tests/models/grouseticks and tests/models/ordinal show both).

#include "ModelAPI/ObsType.h"
#include "mutil/Subject.h"
#include "mutil/mutil_bool.h"

extern "C" {

// ---- Description ---------------------------------------------------------------
// The kind of observed variable i (Gaussian, categorical, count, event, or a
// user-written likelihood of one of these kinds); Unknown for another index.
ObsType GetObservationType(int* i);
// The model's fixed lower limit of quantification of observed variable i;
// 0 when it declares none.
void GetObservationBqlLimit(int* i, double* bqllimit);
// Number of categories of a categorical observed variable, 0 otherwise
// (nothing in this build calls it: the predictive check forms its
// categories from the simulated values and /ycat).
void GetNumCategories(const char* name, int* pNCat);
// Number of Gaussian observed variables.
void GetNumGaussianObs(int* n);
// Squared variance-function factor f^2 of observed variable i at the
// current state (1 for another index), for the partial-derivative and
// variance-inflation files.
void GetObsVF(int* i, double* vf, double* zzY);
// The error term of observed variable i; -1 when it has none.
int GetPredObsError(int i);
// 1 for the main error term, the last one (GetNError() - 1, whose standard
// deviation is the last theta: ModelAPI.h); for another term with a
// non-zero standard deviation, the main standard deviation (SetMainSigma)
// divided by that term's; else 1. Divides the variance-function factor of
// the predictions: the Gaussian-likelihood methods take every observation's
// variance as sigma^2 (sigma the main standard deviation) times its recorded
// factor, which is then that term's own standard deviation squared times f^2.
double GetPredVFCorrectionFactor(int iError);

// ---- Likelihood ------------------------------------------------------------------------
// Adds the log-likelihood of observation y of variable name at time t to
// *dLL, increments *pnObs and, when a callback table is installed, reports
// OnObserve(curTime, curTimeLastDose, name, -1, prediction, 0, y, s, f,
// bBql). bGenGradients is not used.
void GetLL(int bGenGradients, double* dLL, double* dGrad, double* zzY, double* zzIRate,
           int* pnObs, double t, const char* name, double y, int bBql);
// The same without the report; with bGenGradients, also adds to dGrad (one
// value per level-5 random effect) the derivatives of the log-likelihood by
// the random effects: from the sensitivity states, dprediction/deta and
// ds/deta, through dLNormdEta (MUtil), or a forward difference for a BQL
// observation; for another kind, d log P(y)/deta. The eta searches use this
// gradient when analytic gradients are allowed (/anagrad 1; method 5 also
// needs GetGradientErrorMessage to be "").
void NewGetLL(int bGenGradients, double* dLL, double* dGrad, double* zzY, double* zzIRate,
              int* pnObs, double t, const char* name, double y, int bBql);
// Zeroes dGrad (one value per level-5 random effect) and runs the subject at
// *ppb in likelihood mode with gradients: LLOneSubject1(1, nRanef5, ...).
void GetLLGradientEta(int* pnObs, const unsigned char** ppb, const SubjectId& subjId,
                      double* dLL, double* dGrad);

// ---- Predictions -------------------------------------------------------------------------
// Records the prediction, the observation and the squared variance-function
// factor (divided by GetPredVFCorrectionFactor) with RecordObservation
// (MUtil), and with bGenGradients the derivatives of the prediction and of
// f by each level-5 random effect with RecordObservationGradient; increments
// *pnObs. The engines' linearisations and the residuals are built from
// these. GetPred (without gradients) has no caller.
// For an observed variable of another kind it records, at the current
// random effects, the mean of the observation's distribution as the
// prediction and its variance in place of f^2 (the gradients: dmean/deta
// and dsqrt(variance)/deta); it must record every observation and count it,
// since the final residual pass and the residual tables take the
// observations from these records. The report's IPRED is then that mean
// (PRED the mean at random effects 0), IRES the observation minus it and
// IWRES IRES divided by the square root of the variance: the Pearson
// residual. WRES and CWRES, linearisations of a Gaussian model, mean
// nothing for such a variable.
void NewGetPred(int bGenGradients, int* pnObs, double* zzY, double* zzIRate, double t,
                const char* name, double y);
void GetPred(int* pnObs, double* zzY, double* zzIRate, double t, const char* name, double y);
// Runs the subject at *ppb in prediction mode with gradients
// (NewPredOneSubject1(1, nRanef5, ...)), filling the arrays.
void NewPredOneSubject(int* pnObs, const unsigned char** ppb, const SubjectId& subjId,
                       int* pbOK, int* nPrediction, double* daXPrediction, double* taLastDose,
                       int* iaWhichDose, int* iaWhichReset, double* daYPrediction,
                       double* daYObservation, double* daVarianceFunction, double* dYdK,
                       double* dSdK, int* iaWhichObs);
// Text of a failure of the gradient code; "" when none.
const char* GetGradientErrorMessage();

// ---- Simulation ------------------------------------------------------------------------------
// After EvalSParms, simulates the observation: prediction + s * eps, eps a
// normal draw of the installed callback table when bSampleEpsilon is set,
// else 0; reports OnObserve(curTime, curTimeLastDose, name, -1,
// prediction, simulated, y, s, f, bBql). Nothing without a callback table.
// For another kind, the simulated value is a draw of the model's own
// distribution given the random effects, from the table's uniforms (unif)
// or normals (norm), a count or a grade as the data hold them (a grade by
// inversion of one uniform u: the number of k with u < P(y >= k)); without
// bSampleEpsilon, the value without a draw (that of u = 0.5, the median,
// for a grade; the mean of a count); the report gives the distribution's
// mean as the prediction, its standard deviation as s and 1 as f. The
// predictive check reads the simulated value from this report.
void Simulate(double t, const char* name, double y, int bBql, int bSampleEpsilon, int bForVPC,
              double* zzY, double* zzIRate);
// Prediction and simulated observation for a simulation table (a
// simtbl(file = ...) statement of the column definitions);
// nothing without a callback table. For another kind, the distribution's
// mean and a draw from it, as Simulate draws with bSampleEpsilon set.
void SimulateForSimTbl(double t, const char* name, double* pObs, double* pPred, double* zzY);

// ---- Random draws for model code ---------------------------------------------------------------
// A uniform or normal draw from the installed callback table: when bSample
// is set (the controlled forms) or always (unif, norm); 0.5 or 0 without a
// table. valid_strip returns res, and when res is 0 stores message and
// clears the OK flag.
double _unifControlled(BOOL bSample);
double _normControlled(BOOL bSample);
double unif();
double norm();
double valid_strip(double res, const char* message);

}  // extern "C"
