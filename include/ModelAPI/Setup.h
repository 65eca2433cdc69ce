#pragma once
// Model interface: set-up, callbacks and covariates. Include
// ModelAPI.h.

class ModelCallbackTable;  // the callback interface, see MUtil.h

extern "C" {

// ---- Set-up -----------------------------------------------------------------
// Stores the parameter table (ModelAPI.h), the run's OK flag and the solver
// start state (1 start afresh, 2 go on, 3 go on after an outside change of
// the state: every dose performer turns a 2 into 3 before it changes the
// state; InitSubject sets 1). Called once, before any evaluation.
void SetArgsOK(double** args, int* pbOK, int* piState);
// true while no OK flag is installed or it is not 0. The interpreter ends a
// subject when it is false.
bool IsOK();
// Clears the installed OK flag (does nothing before SetArgsOK): the
// evaluation failed and cannot go on. Store a message first (SetErrorMsg).
void NotOK();
// Installs the callback table through which the model reports observations
// and draws random numbers (MUtil.h's ModelCallbackTable; null removes it):
// stores it in _pcb. The result writers and run modes install their own.
void SetCallbacks(ModelCallbackTable* p);
// (Re)builds the indirection of the fixed effects into args[0]
// (InitializeIndirectionTable): fixed effect k is read at position k from
// now on. Called by the set-up after the override files.
void InitEnable();
void InitializeIndirectionTable();
// Whether the residual standard deviations are handled as sigma (1, the
// Gaussian-likelihood methods) or as ordinary thetas (0); changes GetNSigma,
// GetNThetaOld and GetThetaLimits.
void SetUsingGaussianAlgorithm(int* on);
// The main residual standard deviation (the last error term's, the last
// theta), kept for GetPredVFCorrectionFactor.
void SetMainSigma(double* sigma);
// Sets the model's time variable (the action queue does before it performs
// an action).
void SetModelTime(double t);

// ---- Covariates -----------------------------------------------------------------
// 1 into *cat when covariate i is categorical. No caller.
void GetCovariateCategorical(int* i, int* cat);
// How covariate i is carried between records: 1 into *dir when its value
// holds forward from its record (interpolated forward), another code when
// it holds backward; *dir is left alone for a covariate without a declared
// direction. The column-definition reader uses it.
void GetCovariateDirection(int* i, int* dir);
// Sets covariate name to v at time t; the first value of a subject is also
// kept as its initial value, which EndSubject restores. Other names are
// ignored.
void SetCovariate(double t, const char* name, double v);
// Sets a covariate from an interval record: first when bForward is set,
// else second (dt is the interval's length).
void SetCovariateInterp(double t, const char* name, double first, double dt,
                        double second, int bForward);
// The name of the stripping-dose covariate into name (a buffer of 1024
// chars) and 1; 0 when the model has none. The interpreter reports that
// covariate's records as stripping doses and fails a subject whose
// stripping dose is 0.
int GetStripDoseName(char* name);
// 1 when the covariate enters the mu-referencing C matrix of the sampling
// engines (see GetSaemCMatrix): methods 1 and 7 refuse data in which such a
// covariate changes within a subject.
int GetCovariateIsInCMatrix(const char* name);
// Covariates centred on their mean (median) over the subjects: their count,
// names, and the centring value, which the set-up computes from the data
// and stores with SetCVMean (SetCVMedian) before any evaluation; the report
// prints them. GetCVMedian has no caller.
void GetNumCVMean(int* n);
void GetCVMeanName(int* i, char* name);
void GetCVMean(int* i, double* v);
void SetCVMean(int* i, double* v);
void GetNumCVMedian(int* n);
void GetCVMedianName(int* i, char* name);
void GetCVMedian(int* i, double* v);
void SetCVMedian(int* i, double* v);

}  // extern "C"
