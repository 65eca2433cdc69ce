#pragma once
// The interface of a compiled model: the entry points that every model
// source defines, with these plain, unmangled (extern "C") names, and that
// the engine calls directly. A model is C++ source in the shape of Work/
// (Model.cpp: variables, equations, dosing, observations; ModelStatic.cpp:
// sizes, names, packing), compiled with the engine into one executable:
// TARVEX7 for Work/, TARVEX7-<name> for a folder built with
// tools/build-model.sh or placed in tests/models/. Every entry point must be
// defined, since the link needs each name; the headers below say for each
// what it must do, what the engine calls it for, and which ones nothing in
// this build calls (their bodies may then do nothing or return 0). The model
// runtime library that model code calls is MUtil.h.
//
// Conventions
// - Indices are 0-based. Integer arguments of the numerical engine's callers
//   come by pointer. A name buffer is a caller-provided char array of at
//   least 256 chars that the model fills with a NUL-terminated name; a units
//   buffer holds MODEL_UNITS_BUFFER_SIZE chars. Matrices are column-major.
// - The model never throws and never prints: a failed evaluation stores a
//   message with SetErrorMsg (the first one stored for a subject wins) and,
//   when it cannot go on, clears the OK flag with NotOK. The subject then
//   ends and the message becomes the subject's failure.
// - All model state is process-wide and used by one thread; entry points
//   that evaluate the model allocate nothing.
//
// The parameter table args (handed over once with SetArgsOK): six pointers
// to arrays of doubles. args[0] is the fixed-effect vector: the model's
// fixed effects in its own order, then one standard deviation per
// residual-error term in term order; these are the thetas, as GetFixefName
// numbers them. The last error term is the main one: its standard
// deviation is the last theta, which the Gaussian-likelihood methods hold
// as their residual deviation sigma (SetMainSigma, the suffix-1 packing);
// a model with several terms gives the main term to the observed variable
// it sees as the main one, and corrects the others' variance factors
// (GetPredVFCorrectionFactor in ModelAPI/Observations.h).
// args[1] to args[5] are the current subject's random effects of nesting
// levels 1 to 5 (level 5 is the subject). The engine changes the contents
// and re-points args[1..5] between calls, so every evaluating entry point
// reads the six pointers afresh at entry. Each fixed effect has an
// indirection index: -1 until InitEnable, then its position in args[0]; the
// model reads a fixed effect from args[0] at that position (from a local
// copy while the index is -1). Random effects usually enter as
// tv * exp(eta) (log-normal) or tv + eta.
//
// The state vector zzY (with the derivative vector zzR of the same length
// and the infusion-rate vector zzIRate), in this order:
//   - the integrated states, GetNintegAll of them: the compartments
//     (dose points first, numbered as GetCompartmentNumber numbers them),
//     then the urine (cumulative elimination) and event (hazard) states;
//   - one slot that always holds 1 (the interpreter sets it), whose
//     derivative is 0: an infusion enters as its rate times this slot, so
//     the system with its inputs is homogeneous;
//   - the states of gamma-distributed delays (GetGammaDelayDEStart/Cnt);
//   - in runs with gradients only, the sensitivities of the integrated
//     states by the level-5 random effects, up to GetNIntegGradientDeriv.
// zzIRate covers the states before the sensitivities: the current total
// infusion rate into each, which Deriv adds to that state's derivative.
//
// Order of the calls
// 1. Start of a run: ClearUnits, SetVarUnits for the time column and each
//    mapped covariate, observation and dose-point column, SetArgsOK once.
// 2. Set-up: RestoreFixefLowInitHighFromModel, the /fixef and /d3 override
//    files through GetFixefLowInitHigh/SetFixefLowInitHigh, InitEnable,
//    SetUsingGaussianAlgorithm, the counts, GetFixefErrToThetaMap, the
//    covariate means and medians; GetFixefErrorInitial and
//    GetInitialOmega5 give the starting point of an estimation.
// 3. Each subject run: InitSubject; then, as the subject's records come,
//    SetCovariate/SetCovariateInterp, EvalSParms, the Schedule* dosing
//    entry points (the action queue later calls the Perform* ones),
//    Advance between events (which integrates through ODESolve, calling
//    Deriv/Jacobian, or GradientDeriv/GradientJacobian with gradients),
//    and at each observation GetLL or NewGetLL (likelihood), NewGetPred
//    (predictions) or Simulate; at the end EndSubject. IsOK is tested
//    after each step that can fail.
// 4. The result writers read names, units (GetVarUnits), secondary
//    parameters and variables (GetVarValue) and run subjects again with
//    their own callback table installed (SetCallbacks).
//
// Entry points nothing in this build calls: ModelUniqueId, GetNderiv,
// GetNInteg, GetNtransit, GetNtransit2, GetNThetaOld, GetMaxODELevel,
// GetFixefUnits, GetRanef1Name to GetRanef4Name, GetStructuralNumber,
// GetCovariateCategorical, GetCVMedian, GetIntegrators, SetIntegrators,
// ResetTime (the model's own ResetSubject calls it), AddToCpt, GetPred,
// GetEtaVariance5, GetFixefErrorLimits, GetFixefValue, GetRanefToEtaMap,
// GetNPackOmega, GetNPackRanCov, PackParameters, UnpackParameters,
// TypXParameters (the forms without the suffix 1), PackOmega, UnpackOmega,
// TypXOmega, PackTheta, UnpackTheta, TypXTheta, GetSaemNaivePoolThetas,
// GetNumCategories, _unifControlled, _normControlled, valid_strip (helpers
// for model code).
// Called only by one run mode or family of methods: the plot variables
// (GetNPlotVar, GetPlotVarInfo: plot mode), the sampling engines' support
// in ModelAPI/Variables.h (methods 1, 7, 8, 9) and SimulateForSimTbl
// (simulation tables). A model
// that is never run in that mode or by those methods may leave them empty;
// `TARVEX7 /?` marks those this build does not have.

#include "ModelAPI/ObsType.h"
#include "mutil/Subject.h"
#include "mutil/mutil_bool.h"

class ModelCallbackTable;  // the callback interface, see MUtil.h

// The callback table installed with SetCallbacks (null: none).
extern ModelCallbackTable* _pcb;

// Size of a buffer that receives a units text from GetVarUnits.
constexpr int MODEL_UNITS_BUFFER_SIZE = 1024;

#include "ModelAPI/Sizes.h"
#include "ModelAPI/Names.h"
#include "ModelAPI/Setup.h"
#include "ModelAPI/SubjectLife.h"
#include "ModelAPI/Parameters.h"
#include "ModelAPI/Equations.h"
#include "ModelAPI/Dosing.h"
#include "ModelAPI/Variables.h"
#include "ModelAPI/Observations.h"
