#pragma once
// The entry points of a compiled model. Every generated model source defines
// all of them with these plain, unmangled names; only their bodies change from
// model to model. Indices are 0-based; integer arguments of the numerical
// engine's callers come by pointer. A name buffer is a caller-provided char
// array that the model fills with a NUL-terminated name; model names are
// short identifiers, units texts are at most MODEL_UNITS_BUFFER_SIZE - 1
// characters (longer ones are cut there).
//
// The model never throws and never prints: a failed evaluation stores a
// message (SetErrorMsg) and, when it cannot go on, clears the OK flag (NotOK).

#include "ModelAPI/ObsType.h"
#include "mutil/Subject.h"
#include "mutil/mutil_bool.h"

class ModelCallbackTable;  // the callback interface, see MUtil.h

// The callback table installed with SetCallbacks (null: none).
extern ModelCallbackTable* _pcb;

// Size of a buffer that receives a units text from GetVarUnits.
constexpr int MODEL_UNITS_BUFFER_SIZE = 1024;

extern "C" {

// ---- 1. Sizes and capability flags -------------------------------------
int GetNFixef();
int GetNSecondary();
int GetNError();
int GetNRanef1();
int GetNRanef2();
int GetNRanef3();
int GetNRanef4();
int GetNRanef5();
int MultiLevelRanef();
int GetNTheta();
int GetNThetaOld();
int GetNSigma();
int AllowGaussianFit();
int AllowLogTransform();
int TrulyTimeBased();
int ModelUniqueId();
int GetNderiv();
int GetNInteg();
int GetNintegAll();
int GetNurine();
int GetNevent();
int GetNtransit();
int GetNtransit2();
int GetNcfmacro();
bool HasDelay();
int CanUseSAEM();
int GetNIntegGradientDeriv();
int GetGammaDelayDECount();
int GetGammaDelayDEStart(int i);
int GetGammaDelayDECnt(int i);
int GetNPlotVar();
int GetNumCovariates();
int GetNumStructural();
int GetNumCompartments();
int GetNumObservations();
void GetNPack(int* n);
void GetNPackOmega(int* n);
void GetNSeqOmega(int* n);
void GetNPackRanCov(int* n);
void GetMaxODELevel(int* bUsingSyntheticGradients, int* piMaxODELevel);
void GetJacobianInfo(int* bUsingSyntheticGradients, int* piJacobianInfo);

// ---- 2. Names and units -------------------------------------------------
void GetFixefName(int* i, char* name);
void GetFixefUnits(int* i, char* units);
void GetSecondaryName(int* i, char* name);
void GetRanef1Name(int* i, char* name);
void GetRanef2Name(int* i, char* name);
void GetRanef3Name(int* i, char* name);
void GetRanef4Name(int* i, char* name);
void GetRanef5Name(int* i, char* name);
void GetErrorName(int* i, char* name);
const char* GetObsSigmaName(int* i);
void GetCovariateName(int* i, char* name);
void GetStructuralName(int* i, char* name);
void GetCompartmentName(int* i, char* name);
const char* GetObservationName(int* i);
void GetObsName(int* i, char* name);
void GetPredName(int* i, char* name);
void GetIVarName(int* i, char* name);
int GetCovariateNumber(const char* name);
int GetStructuralNumber(const char* name);
int GetCompartmentNumber(const char* name);
int GetObservationNumber(const char* name);
void GetPlotVarInfo(int* i, int* flags, char* obsName, char* predName);
void ClearUnits();
// Stores the pointer: the text must outlive the run. Later units for a
// variable that already has units are ignored.
void SetVarUnits(const char* name, const char* units);
// units must hold MODEL_UNITS_BUFFER_SIZE chars.
void GetVarUnits(const char* name, char* units);

// ---- 3. Set-up and callbacks -------------------------------------------
void SetArgsOK(double** args, int* pbOK, int* piState);
bool IsOK();
void NotOK();
void SetCallbacks(ModelCallbackTable* p);
void InitEnable();
void InitializeIndirectionTable();
void SetUsingGaussianAlgorithm(int* on);
void SetMainSigma(double* sigma);
void SetModelTime(double t);

// ---- 4. Covariates ------------------------------------------------------
void GetCovariateCategorical(int* i, int* cat);
void GetCovariateDirection(int* i, int* dir);
void SetCovariate(double t, const char* name, double v);
void SetCovariateInterp(double t, const char* name, double first, double dt,
                        double second, int bForward);
int GetStripDoseName(char* name);
int GetCovariateIsInCMatrix(const char* name);
void GetNumCVMean(int* n);
void GetCVMeanName(int* i, char* name);
void GetCVMean(int* i, double* v);
void SetCVMean(int* i, double* v);
void GetNumCVMedian(int* n);
void GetCVMedianName(int* i, char* name);
void GetCVMedian(int* i, double* v);
void SetCVMedian(int* i, double* v);

// ---- 5. Subject life cycle and closed-form state ------------------------
void InitSubject();
void ResetSubject();
void ResetTime();
void EndSubject(int bSimulating);
void RestartSubjectSequences(double* zzY);
void RestartSubjectEventSims(double* zzY);
void InitCF(double t);
void ReInitCF(double t);
void InitDelays(double t);
void GetAllCFState(double* state);
void SetAllCFState(double* state);
void ClearSSIrrelevantState(double* zzY);
void SetTimeOfStateCF(double t);
void SetTimeOfGetValCF(double t);
void ResetCF();
void GetIntegrators(double* y, double* zzY);
void SetIntegrators(double* y, double* zzY);
void DoEndObsActions(double* zzY);

// ---- 6. Limits, initial values and packing ------------------------------
void RestoreFixefLowInitHighFromModel();
// Both return 1 for a fixed-effect name, 0 (doing nothing) otherwise.
int SetFixefLowInitHigh(const char* name, double* low, double* init, double* high);
int GetFixefLowInitHigh(const char* name, double* low, double* init, double* high);
void GetThetaLimits(double* low, double* high);
void InitFixefErrorEstimate();
void GetFixefErrorInitial(double* fixef);
void GetFixefErrorLimits(double* low, double* high);
void GetFixefValue(int* i, double* v);
double GetObsSigma(int* i);
void GetInitialStdev(double* svec);
void GetInitialOmega5(double* omat);
double GetEtaVariance5(int i);
void TruncateOmega5(double* omat);
void PackParameters(double* thvec, double* omat, double* pack, int* ldOmat, int* nPack);
void PackParameters1(double* thvec, double* omat, double* svec, double* pack, int* ldOmat,
                     int* nPack);
void UnpackParameters(double* thvec, double* omat, double* pack, int* ldOmat, int* nPack);
void UnpackParameters1(double* thvec, double* omat, double* svec, double* pack, int* ldOmat,
                       int* nPack);
void TypXParameters(double* thvec, double* omat, double* pack, int* ldOmat, int* nPack);
void TypXParameters1(double* thvec, double* omat, double* svec, double* pack, int* ldOmat,
                     int* nPack);
void PackOmega(double* omat, double* pack, int* ldOmat, int* nPack);
void UnpackOmega(double* omat, double* pack, int* ldOmat, int* nPack);
void TypXOmega(double* omat, double* pack, int* ldOmat, int* nPack);
void PackTheta(double* fixef, double* thvec, int* nth);
void UnpackTheta(double* fixef, double* thvec, int* nth);
void TypXTheta(double* fixef, double* thvec, int* nth);
void GetFixefErrToThetaMap(int* iaTheta, int* nth);
void GetRanefToEtaMap(int* iaEta, int* nth);
// iSeq counts from 1; nEta and nSame are 0 for a block the model lacks.
void GetOmegaSequenceInfo(int* iSeq, int* nEta, int* nSame);
void GetPackedIndexRanCov(int* i, int* j, int* index);

// ---- 7. Equations -------------------------------------------------------
void EvalSParms(double* zzY);
void EvalGroup(double* zzY);
void EvalAssign(double* zzY);
void InitTemp();
void Deriv(long* pN, double* pt, double* zzY, double* zzR, double* zzIRate);
void Jacobian(int* pN, double* pt, double* zzY, double* zzIRate, int* lowerBand, int* pMU,
              double* jacobian, int* pNRJ);
void GradientDeriv(long* pN, double* pt, double* zzY, double* zzR, double* zzIRate);
void GradientJacobian(int* pN, double* pt, double* zzY, double* zzIRate, int* lowerBand,
                      int* pMU, double* jacobian, int* pNRJ);
void Advance(int bGenGradients, int iODELevel, double* pTimeOuter, double dt,
             int bTimeAdvances, double* zzY);
void GetSecondary(int* n, double* sec);
void CalcSecondary();
// Building blocks of gamma-distributed delays that every model carries.
void gamma_deriv(int n, double s, double eps, double ktr, double* x, double* R, double* irate);
double calc_sum_x(int n, double shape, double* x);

// ---- 8. Dosing ----------------------------------------------------------
void ScheduleBolus1(int mark, double tRel, int iCpt, double amt, int addl);
void ScheduleIV1(int mark, double tRel, int iCpt, double amt, double rate, int addl);
void ScheduleBolus2(int mark, double tRel, int iCpt, double amt, int addl);
void ScheduleIV2(int mark, double tRel, int iCpt, double amt, double rate, int addl);
void PerformBolus1(double* pt, double* zzY, double* zzR, int iCpt, double dv, double rate);
void PerformBolus2(double* pt, double* zzY, double* zzR, int iCpt, double dv, double rate);
void PerformInfStrt1(double* pt, double* zzY, double* zzR, double* zzIRate, int iCpt, double dv);
void PerformInfStrt2(double* pt, double* zzY, double* zzR, double* zzIRate, int iCpt, double dv);
void PerformInfEnd1(double* pt, double* zzY, double* zzR, double* zzIRate, int iCpt, double dv);
void PerformInfEnd2(double* pt, double* zzY, double* zzR, double* zzIRate, int iCpt, double dv);
void AddToCpt(double* zzY, int iCpt, double dv);

// ---- 9. Variables by name -----------------------------------------------
int GetVarValue(const char* name, double* pv, double* zzY);
void _set_var_value(const char* name, double* pv, double* zzY);
void SetVarValue(const char* name, double* pv, double* zzY);

// ---- 10. SAEM support ---------------------------------------------------
int IsSaemRanef(int* i);
void GetSaemCMatrixSize(int* nBaseEta, int* nExtraEta, int* nTheta);
void GetSaemCMatrix(double* daCMat, int* theta2eta);
void GetSaemThetaInfo(int* iaCColToITheta, int* baCColIsLog);
void GetSaemNaivePoolThetas(int* nNPTheta, int* iaTheta);

// ---- 11. Observations, likelihood, predictions and simulation -----------
ObsType GetObservationType(int* i);
void GetObservationBqlLimit(int* i, double* bqllimit);
void GetNumCategories(const char* name, int* pNCat);
void GetNumGaussianObs(int* n);
void GetObsVF(int* i, double* vf, double* zzY);
int GetPredObsError(int i);
double GetPredVFCorrectionFactor(int iError);
void GetLL(int bGenGradients, double* dLL, double* dGrad, double* zzY, double* zzIRate,
           int* pnObs, double t, const char* name, double y, int bBql);
void NewGetLL(int bGenGradients, double* dLL, double* dGrad, double* zzY, double* zzIRate,
              int* pnObs, double t, const char* name, double y, int bBql);
void GetPred(int* pnObs, double* zzY, double* zzIRate, double t, const char* name, double y);
void NewGetPred(int bGenGradients, int* pnObs, double* zzY, double* zzIRate, double t,
                const char* name, double y);
void GetLLGradientEta(int* pnObs, const unsigned char** ppb, const SubjectId& subjId,
                      double* dLL, double* dGrad);
void NewPredOneSubject(int* pnObs, const unsigned char** ppb, const SubjectId& subjId,
                       int* pbOK, int* nPrediction, double* daXPrediction, double* taLastDose,
                       int* iaWhichDose, int* iaWhichReset, double* daYPrediction,
                       double* daYObservation, double* daVarianceFunction, double* dYdK,
                       double* dSdK, int* iaWhichObs);
void Simulate(double t, const char* name, double y, int bBql, int bSampleEpsilon, int bForVPC,
              double* zzY, double* zzIRate);
void SimulateForSimTbl(double t, const char* name, double* pObs, double* pPred, double* zzY);
const char* GetGradientErrorMessage();
double _unifControlled(BOOL bSample);
double _normControlled(BOOL bSample);
double unif();
double norm();
double valid_strip(double res, const char* message);

}  // extern "C"
