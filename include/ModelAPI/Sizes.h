#pragma once
// Model interface: sizes and capability flags. Include ModelAPI.h.
// All are constant for a model; none takes an argument unless shown.

extern "C" {

// ---- Parameters -----------------------------------------------------------
// Fixed effects, without the residual-error standard deviations. Sizes the
// parameter vector and the theta maps; every result writer reads it.
int GetNFixef();
// Secondary (derived) parameters, reported with their standard errors.
int GetNSecondary();
// Residual-error standard deviations (one per error term).
int GetNError();
// Random effects of nesting levels 1 to 5; level 5 is the subject. Models
// fitted by the estimation methods have level-5 random effects only.
int GetNRanef1();
int GetNRanef2();
int GetNRanef3();
int GetNRanef4();
int GetNRanef5();
// 1 when random effects exist above the subject level (only the sampler,
// method 100, fits such a model).
int MultiLevelRanef();
// Thetas: GetNFixef() + GetNError(), whatever the Gaussian switch says.
int GetNTheta();
// Thetas without the error standard deviations while the Gaussian algorithm
// is in use (SetUsingGaussianAlgorithm), all of them otherwise. No caller.
int GetNThetaOld();
// Standard deviations handled as sigma rather than as thetas: one per error
// term while the Gaussian algorithm is in use, else 0.
int GetNSigma();

// ---- Capabilities -----------------------------------------------------------
// 1 when every observed variable is Gaussian, so that the Gaussian-likelihood
// methods (3, 4, 8, 9) may run; with 0 the driver turns 3, 4 and 8 into 5.
int AllowGaussianFit();
// 1 when the observations may be log-transformed (/logtran).
int AllowLogTransform();
// 1 when the independent variable is time (the partial-derivative file and
// the user tables' time handling depend on it).
int TrulyTimeBased();
// A number identifying the model, for the model's author. No caller.
int ModelUniqueId();
// 1 when the stochastic approximation engine may fit the model.
int CanUseSAEM();
// true when the model uses delay functions: steady state then runs one
// extra dosing interval.
bool HasDelay();

// ---- The state vector (see ModelAPI.h) ----------------------------------------
// Differential equations, and integrated states without urine and event
// states. No caller.
int GetNderiv();
int GetNInteg();
// Integrated states: compartments, urine and event states. Sizes the
// interpreter's state vectors and the ODE system.
int GetNintegAll();
// Urine (cumulative elimination) and event (hazard) states, the last of the
// integrated states (urine before event). They are zeroed only where the
// whole state is: at the start of a subject and at a reset record of the
// data (ResetSubject, through ResetUrine and QDX4ResetEvent), never at an
// observation or event record. A model that scores each event by the
// hazard accumulated since the one before it must therefore zero its
// cumulative hazard itself once it has scored an event (set the state in
// zzY to 0 and turn a solver start state *_piState of 2 into 3, as a dose
// does); otherwise the next event's likelihood counts the hazard before the
// last event a second time.
int GetNurine();
int GetNevent();
// Transit compartments of the two kinds. No caller.
int GetNtransit();
int GetNtransit2();
// Closed-form macro blocks whose state the interpreter saves around steady
// state (GetAllCFState); 0 for a model that keeps all its state in zzY.
int GetNcfmacro();
// Length of the state vector with the sensitivity states: integrated
// states, the constant-one slot, the gamma-delay states and the
// sensitivities (ModelAPI.h). The interpreter sizes zzY with it; the ODE
// driver integrates the sensitivities only in runs with gradients. It grows
// with the random effects by the sensitivity states the model carries: one
// per integrated state and level-5 random effect that state depends on, at
// most GetNintegAll() * GetNRanef5() (Work/ carries 9 of the 12 that its 3
// compartments and 4 random effects could need; the closed form of
// tests/models/phenobarb moves its 2 itself in Advance). A model whose
// random effects enter no integrated state, only its observations (the
// count and categorical reference models), carries none: the length is then
// GetNintegAll() + 1 + GetGammaDelayDECount().
int GetNIntegGradientDeriv();
// Extra states of gamma-distributed delays: their total count; the first
// index of delay i (for i <= 0 the slot after the constant-one slot, else
// the start of delay i - 1 plus its count); the count of delay i.
int GetGammaDelayDECount();
int GetGammaDelayDEStart(int i);
int GetGammaDelayDECnt(int i);

// ---- Names and plotting ---------------------------------------------------------
// Plot variables (plot mode, /plotin): their number; see GetPlotVarInfo.
int GetNPlotVar();
// Covariates, structural parameters, dose points (compartments that take
// doses) and observed variables. The data reader checks the column
// definitions against them.
int GetNumCovariates();
int GetNumStructural();
int GetNumCompartments();
int GetNumObservations();

// ---- Packed parameters (ModelAPI/Parameters.h) ------------------------------------
// Length of the packed vector the optimisers move (thetas, then omega).
void GetNPack(int* n);
// Length of the packed omega and of its random-effect covariances. No
// caller.
void GetNPackOmega(int* n);
void GetNPackRanCov(int* n);
// Number of omega blocks (see GetOmegaSequenceInfo).
void GetNSeqOmega(int* n);

// ---- ODE levels ------------------------------------------------------------------
// An ODE level recorded for the model. No caller.
void GetMaxODELevel(int* bUsingSyntheticGradients, int* piMaxODELevel);
// What the model's equations allow, for the choice of the ODE level: leave
// the caller's preset -1 for a model without differential equations (level
// 0, none, is then used); 0 without an analytic Jacobian; 1 with one; 2 or
// more when the system is also linear (the matrix exponential, level 6,
// applies). Without /o the engine then takes 6 for 2 or more, else 3; /o 2
// and /o 5 fall back to 1 and 4 without an analytic Jacobian.
void GetJacobianInfo(int* bUsingSyntheticGradients, int* piJacobianInfo);

}  // extern "C"
