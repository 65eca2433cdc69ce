// Every other entry point of the engine tests' model: nothing to do, 0 to
// answer, but for the error terms of the observed variables (StubModel.h).
#include "ModelAPI.h"
#include "tests/engine/StubModel.h"

extern "C" {
// Completes the model interface with entry points that do nothing, beside the configurable ones in
// StubModel.cpp. Functions that return a value answer 0, false, an empty string or Unknown,
// whatever their arguments. The void functions have empty bodies, so output arguments keep what
// the caller put there and must be initialised before the call if they are read afterwards. Only
// GetPredObsError and GetPredVFCorrectionFactor consult stubModel: the first turns an observed
// variable into an error term, the second an error term into its correction factor. No state is
// kept here, so the order of calls does not matter.
int GetNSecondary() { return 0; }
int GetNRanef1() { return 0; }
int GetNRanef2() { return 0; }
int GetNRanef4() { return 0; }
int GetNThetaOld() { return 0; }
int GetNSigma() { return 0; }
int AllowLogTransform() { return 0; }
int TrulyTimeBased() { return 0; }
int ModelUniqueId() { return 0; }
int GetNInteg() { return 0; }
int GetNintegAll() { return 0; }
int GetNurine() { return 0; }
int GetNevent() { return 0; }
int GetNtransit() { return 0; }
int GetNtransit2() { return 0; }
bool HasDelay() { return false; }
int CanUseSAEM() { return 0; }
int GetNIntegGradientDeriv() { return 0; }
int GetGammaDelayDECount() { return 0; }
int GetGammaDelayDEStart(int) { return 0; }
int GetGammaDelayDECnt(int) { return 0; }
int GetNPlotVar() { return 0; }
int GetNumCovariates() { return 0; }
int GetNumStructural() { return 0; }
int GetNumCompartments() { return 0; }
// Leaves the count unwritten, as do the next two. The configured packed length is reported by
// PackParameters1 in StubModel.cpp, not here.
void GetNPack(int*) {}
void GetNPackOmega(int*) {}
void GetNPackRanCov(int*) {}
// Unlike CopyName in StubModel.cpp, this and the name functions below do not even write a
// terminator, so the buffer is a valid string only if the caller made it one.
void GetFixefUnits(int*, char*) {}
void GetSecondaryName(int*, char*) {}
void GetRanef1Name(int*, char*) {}
void GetRanef2Name(int*, char*) {}
void GetRanef3Name(int*, char*) {}
void GetRanef4Name(int*, char*) {}
void GetErrorName(int*, char*) {}
void GetCovariateName(int*, char*) {}
void GetStructuralName(int*, char*) {}
void GetCompartmentName(int*, char*) {}
void GetObsName(int*, char*) {}
void GetPredName(int*, char*) {}
void GetIVarName(int*, char*) {}
int GetCovariateNumber(const char*) { return 0; }
int GetStructuralNumber(const char*) { return 0; }
int GetCompartmentNumber(const char*) { return 0; }
// 0 is also the index of the first name in GetObservationName, so the answer cannot tell a missing
// name from the first one, and with several observed variables each lookup lands on the first.
int GetObservationNumber(const char*) { return 0; }
void GetPlotVarInfo(int*, int*, char*, char*) {}
void ClearUnits() {}
void SetVarUnits(const char*, const char*) {}
void GetVarUnits(const char*, char*) {}
void SetArgsOK(double**, int*, int*) {}
// Does not touch stubModel.evaluationOk, so IsOK keeps giving the verdict the test chose.
void NotOK() {}
// The table is dropped, so this model never calls back into the engine.
void SetCallbacks(ModelCallbackTable*) {}
void InitEnable() {}
void InitializeIndirectionTable() {}
void SetUsingGaussianAlgorithm(int*) {}
void SetMainSigma(double*) {}
void SetModelTime(double) {}
void GetCovariateCategorical(int*, int*) {}
void GetCovariateDirection(int*, int*) {}
void SetCovariate(double, const char*, double) {}
void SetCovariateInterp(double, const char*, double, double, double, int) {}
int GetStripDoseName(char*) { return 0; }
int GetCovariateIsInCMatrix(const char*) { return 0; }
void GetNumCVMean(int*) {}
void GetCVMeanName(int*, char*) {}
void GetCVMean(int*, double*) {}
void SetCVMean(int*, double*) {}
void GetNumCVMedian(int*) {}
void GetCVMedianName(int*, char*) {}
void GetCVMedian(int*, double*) {}
void SetCVMedian(int*, double*) {}
void InitSubject() {}
void ResetSubject() {}
void ResetTime() {}
void EndSubject(int) {}
void RestartSubjectSequences(double*) {}
void RestartSubjectEventSims(double*) {}
void InitCF(double) {}
void ReInitCF(double) {}
void InitDelays(double) {}
void GetAllCFState(double*) {}
// Nothing is stored, so a state set here cannot be read back with GetAllCFState; the integrator
// pair below behaves the same way.
void SetAllCFState(double*) {}
void ClearSSIrrelevantState(double*) {}
void SetTimeOfStateCF(double) {}
void SetTimeOfGetValCF(double) {}
void ResetCF() {}
void GetIntegrators(double*, double*) {}
void SetIntegrators(double*, double*) {}
void DoEndObsActions(double*) {}
void RestoreFixefLowInitHighFromModel() {}
// Neither stores nor returns bounds. Bounds reach the engine through GetThetaLimits, from thetaLow
// and thetaHigh.
int SetFixefLowInitHigh(const char*, double*, double*, double*) { return 0; }
int GetFixefLowInitHigh(const char*, double*, double*, double*) { return 0; }
void InitFixefErrorEstimate() {}
void GetFixefErrorInitial(double*) {}
void GetFixefErrorLimits(double*, double*) {}
void GetFixefValue(int*, double*) {}
void GetInitialStdev(double*) {}
void GetInitialOmega5(double*) {}
double GetEtaVariance5(int) { return 0; }
void TruncateOmega5(double*) {}
// Packs nothing, even when packForReal is set: that switch acts on PackParameters1,
// UnpackParameters1 and TypXParameters1 alone.
void PackParameters(double*, double*, double*, int*, int*) {}
void UnpackParameters(double*, double*, double*, int*, int*) {}
void TypXParameters(double*, double*, double*, int*, int*) {}
void PackOmega(double*, double*, int*, int*) {}
void UnpackOmega(double*, double*, int*, int*) {}
void TypXOmega(double*, double*, int*, int*) {}
void PackTheta(double*, double*, int*) {}
void UnpackTheta(double*, double*, int*) {}
void TypXTheta(double*, double*, int*) {}
void GetRanefToEtaMap(int*, int*) {}
void EvalSParms(double*) {}
void EvalGroup(double*) {}
void EvalAssign(double*) {}
void InitTemp() {}
// Writes no derivatives, not even zeros, although GetNderiv answers 1 with the default
// configuration. A test that integrates would work on whatever the array already held.
void Deriv(long*, double*, double*, double*, double*) {}
void Jacobian(int*, double*, double*, double*, int*, int*, double*, int*) {}
void GradientDeriv(long*, double*, double*, double*, double*) {}
void GradientJacobian(int*, double*, double*, double*, int*, int*, double*, int*) {}
void Advance(int, int, double*, double, int, double*) {}
void GetSecondary(int*, double*) {}
void CalcSecondary() {}
void gamma_deriv(int, double, double, double, double*, double*, double*) {}
double calc_sum_x(int, double, double*) { return 0; }
void ScheduleBolus1(int, double, int, double, int) {}
void ScheduleIV1(int, double, int, double, double, int) {}
void ScheduleBolus2(int, double, int, double, int) {}
void ScheduleIV2(int, double, int, double, double, int) {}
void PerformBolus1(double*, double*, double*, int, double, double) {}
void PerformBolus2(double*, double*, double*, int, double, double) {}
void PerformInfStrt1(double*, double*, double*, double*, int, double) {}
void PerformInfStrt2(double*, double*, double*, double*, int, double) {}
void PerformInfEnd1(double*, double*, double*, double*, int, double) {}
void PerformInfEnd2(double*, double*, double*, double*, int, double) {}
void AddToCpt(double*, int, double) {}
int GetVarValue(const char*, double*, double*) { return 0; }
void _set_var_value(const char*, double*, double*) {}
void SetVarValue(const char*, double*, double*) {}
int IsSaemRanef(int*) { return 0; }
void GetSaemCMatrixSize(int*, int*, int*) {}
void GetSaemCMatrix(double*, int*) {}
void GetSaemThetaInfo(int*, int*) {}
void GetSaemNaivePoolThetas(int*, int*) {}
// Unknown holds for the configured variables too, whatever allowGaussian says.
ObsType GetObservationType(int*) { return Unknown; }
void GetObservationBqlLimit(int*, double*) {}
void GetNumCategories(const char*, int*) {}
void GetNumGaussianObs(int*) {}
void GetObsVF(int*, double*, double*) {}
// The empty list is tested before the index, so without configuration even a negative index gives
// term 0. With obsError = {1, 0}, index 0 gives 1 and index 2 gives -1.
int GetPredObsError(int i) {
  if (stubModel.obsError.empty()) return 0;
  return i >= 0 && i < (int)stubModel.obsError.size() ? stubModel.obsError[(std::size_t)i] : -1;
}
// A term out of range gives 0, including the -1 that GetPredObsError returns for an unknown
// variable. With vfCorrection = {0, 0.5}, term 1 gives 0.5 and term 2 gives 0.
double GetPredVFCorrectionFactor(int e) {
  return e >= 0 && e < (int)stubModel.vfCorrection.size() ? stubModel.vfCorrection[(std::size_t)e]
                                                          : 0;
}
// Adds no likelihood and counts no observation; llPerObservation and nanAtObservation take effect
// only through GetLL.
void NewGetLL(int, double*, double*, double*, double*, int*, double, const char*, double, int) {}
void GetPred(int*, double*, double*, double, const char*, double) {}
void NewGetPred(int, int*, double*, double*, double, const char*, double) {}
void GetLLGradientEta(int*, const unsigned char**, const SubjectId&, double*, double*) {}
void NewPredOneSubject(int*, const unsigned char**, const SubjectId&, int*, int*, double*, double*, int*, int*, double*, double*, double*, double*, double*, int*) {}
void Simulate(double, const char*, double, int, int, int, double*, double*) {}
void SimulateForSimTbl(double, const char*, double*, double*, double*) {}
const char* GetGradientErrorMessage() { return ""; }
double _unifControlled(BOOL) { return 0; }
double _normControlled(BOOL) { return 0; }
// A constant instead of a draw, as in norm below: results are repeatable, but a loop that redraws
// until the value exceeds 0 would not end.
double unif() { return 0; }
double norm() { return 0; }
double valid_strip(double, const char*) { return 0; }
}
