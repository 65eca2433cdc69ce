#pragma once
// Model interface: bounds and initial values, omega, the maps
// between fixed effects and thetas, and the packed vector that the
// optimisers move. Include ModelAPI.h.
//
// Arrays of thetas hold at least GetNTheta() doubles: the fixed effects in
// the model's order, then the residual-error standard deviations. A bound
// that is MISSING_VALUE is absent (the engines widen it to -1e100 or
// 1e100). Omega arguments are GetNRanef5() x GetNRanef5() matrices, column-
// major, with the leading dimension *ldOmat.
//
// The packed vector (GetNPack doubles): the thetas, then the free elements
// of omega: for a diagonal omega its diagonal in random-effect order, for a
// full block its lower triangle column by column. In the forms with the
// suffix 1 the main residual standard deviation (the last error term's)
// travels in the last theta slot, taken from (given back to) the sigma
// vector svec, which holds that one value.

extern "C" {

// ---- Bounds and initial values -------------------------------------------------
// Puts every fixed effect's bounds and initial value back to the model's own
// (undoing the /fixef and /d3 override files); every run does so at start.
void RestoreFixefLowInitHighFromModel();
// Store or fetch the lower bound, initial value and upper bound of the
// fixed effect of that name; 1 for a fixed-effect name, 0 (doing nothing)
// otherwise. The override files go through them.
int SetFixefLowInitHigh(const char* name, double* low, double* init, double* high);
int GetFixefLowInitHigh(const char* name, double* low, double* init, double* high);
// Bounds of the thetas for the optimisers. While the Gaussian algorithm is
// not in use the error standard deviations get 0 and 1e100; while it is,
// their entries are left as the caller filled them (the engine gives each
// 0 and 1e100, and the last, the main one, bounds of its own).
void GetThetaLimits(double* low, double* high);
// The same, always with 0 and 1e100 for the error standard deviations. No
// caller.
void GetFixefErrorLimits(double* low, double* high);
// The initial thetas (fixed effects from their current initial values, then
// the initial error standard deviations): into args[0] (the run modes other
// than estimation), or into the caller's array (the estimation driver).
void InitFixefErrorEstimate();
void GetFixefErrorInitial(double* fixef);
// *v = args[0][*i]. No caller.
void GetFixefValue(int* i, double* v);
// The current standard deviation of observed variable i's residual error
// (0 for another index).
double GetObsSigma(int* i);
// The initial residual standard deviations, one per error term in term
// order (the main one last).
void GetInitialStdev(double* svec);
// The initial omega of the level-5 random effects (the whole matrix).
void GetInitialOmega5(double* omat);
// The initial variance of level-5 random effect i, 1 for another index. No
// caller.
double GetEtaVariance5(int i);
// Zeroes the elements of an omega (leading dimension GetNRanef5()) that the
// model's structure does not have (off the diagonal for a diagonal omega).
void TruncateOmega5(double* omat);

// ---- Maps ------------------------------------------------------------------------------
// For each fixed effect and error term, its theta index (negative: none),
// and *nth = GetNTheta(); the report and the estimation driver map between
// the model's fixed effects and the engine's thetas with it.
void GetFixefErrToThetaMap(int* iaTheta, int* nth);
// For each level-5 random effect its eta index, and *nth. No caller.
void GetRanefToEtaMap(int* iaEta, int* nth);
// Omega block iSeq, counted from 1 (GetNSeqOmega blocks): its number of
// random effects and of repeated ("same") copies; 0 and 0 for a block the
// model lacks.
void GetOmegaSequenceInfo(int* iSeq, int* nEta, int* nSame);
// Position in the packed vector of omega element (i, j); -1 for an element
// the structure does not have.
void GetPackedIndexRanCov(int* i, int* j, int* index);

// ---- Packing -----------------------------------------------------------------------------
// thvec, omat and svec into pack, *nPack = GetNPack(); the inverse; and the
// typical magnitudes that scale the optimiser (the absolute value of each
// element Pack would write). The engine bridge calls the forms with the
// suffix 1; the others and the omega and theta packers have no caller.
void PackParameters1(double* thvec, double* omat, double* svec, double* pack, int* ldOmat,
                     int* nPack);
void UnpackParameters1(double* thvec, double* omat, double* svec, double* pack, int* ldOmat,
                       int* nPack);
void TypXParameters1(double* thvec, double* omat, double* svec, double* pack, int* ldOmat,
                     int* nPack);
void PackParameters(double* thvec, double* omat, double* pack, int* ldOmat, int* nPack);
void UnpackParameters(double* thvec, double* omat, double* pack, int* ldOmat, int* nPack);
void TypXParameters(double* thvec, double* omat, double* pack, int* ldOmat, int* nPack);
void PackOmega(double* omat, double* pack, int* ldOmat, int* nPack);
void UnpackOmega(double* omat, double* pack, int* ldOmat, int* nPack);
void TypXOmega(double* omat, double* pack, int* ldOmat, int* nPack);
void PackTheta(double* fixef, double* thvec, int* nth);
void UnpackTheta(double* fixef, double* thvec, int* nth);
void TypXTheta(double* fixef, double* thvec, int* nth);

}  // extern "C"
