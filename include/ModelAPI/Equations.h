#pragma once
// Model interface: the equations. Include ModelAPI.h.
//
// The structural parameters are evaluated by EvalSParms; between events
// Advance moves the state vector over an interval, either through the ODE
// driver (ODESolve, MUtil.h), which calls Deriv and Jacobian, or, for a
// model whose equations have a closed-form solution, by that solution
// itself (tests/models/phenobarb). Sensitivities: in runs with gradients
// (/anagrad 1) the state vector carries S = d(state)/d(eta) for the level-5
// random effects; they obey dS/dt = J S + df/deta, with J the Jacobian of
// the integrated states and df/deta the derivative of the right-hand side
// by the random effect at fixed states (for P = tvP * exp(eta_P),
// dP/deta_P = P). The observation entry points turn them into the
// derivatives of the predictions.

extern "C" {

// Evaluates the structural parameters and every derived variable from the
// current fixed and random effects, covariates and state (random effects
// through the exponential cache _exp_cached), keeping each structural
// parameter's first value of the subject; a covariate the model needs that
// is still MISSING_VALUE is a failure. Returns at once for a null zzY.
// Called after each change of input, by Advance after moving the state, by
// variable access and by the simulation entry points.
void EvalSParms(double* zzY);
// The two stages of EvalSParms (group statements, then assignments such as
// C = A1/V); both first validate the exponential cache (InitTemp).
void EvalGroup(double* zzY);
void EvalAssign(double* zzY);
// Invalidates the exponential cache: one slot per random effect.
void InitTemp();

// The right-hand side at time *pt and state zzY: zzR[i] = d(state i)/dt,
// each including zzIRate[i]; 0 for the constant-one slot. Sets the model
// time from *pt first. The structural parameters are those of the last
// EvalSParms; only derived variables (C) follow the state. *pN is the
// system's length.
void Deriv(long* pN, double* pt, double* zzY, double* zzR, double* zzIRate);
// Zeroes the *pNRJ x *pNRJ matrix (column-major, leading dimension *pNRJ)
// and fills element (i, j) = d(dstate i/dt)/d(state j), with the infusion
// rates zzIRate in the column of the constant-one slot, so that a linear
// model's matrix describes the system with its inputs; the band arguments
// are ignored. Used by the stiff solvers with an analytic Jacobian (levels
// 2 and 5) and the matrix exponential (6).
void Jacobian(int* pN, double* pt, double* zzY, double* zzIRate, int* lowerBand, int* pMU,
              double* jacobian, int* pNRJ);
// The same on the state vector with the sensitivities: Deriv's derivatives
// followed by the sensitivity equations dS/dt = J S + df/deta, and the
// Jacobian of that whole system.
void GradientDeriv(long* pN, double* pt, double* zzY, double* zzR, double* zzIRate);
void GradientJacobian(int* pN, double* pt, double* zzY, double* zzIRate, int* lowerBand,
                      int* pMU, double* jacobian, int* pNRJ);
// Moves zzY from *pTimeOuter over dt (0 or more) and calls EvalSParms.
// Through the ODE driver: map the level into those the model supports
// (the matrix exponential, 6, only for a linear model; others to 3, the
// Runge-Kutta-Verner solver) and call ODESolve(bGenGradients, level,
// pTimeOuter, dt, bTimeAdvances, zzY). A closed-form model applies its
// solution instead (the infusion rates are the interpreter's globalIRate),
// sensitivities included when bGenGradients is set. The interpreter keeps
// the clock; bTimeAdvances is 0 while a steady state is being reached.
void Advance(int bGenGradients, int iODELevel, double* pTimeOuter, double dt,
             int bTimeAdvances, double* zzY);
// The secondary parameters at the current fixed effects: *n of them into
// sec; and the model's own evaluation of them (no caller).
void GetSecondary(int* n, double* sec);
void CalcSecondary();
// Building blocks of gamma-distributed delays that every model carries:
// R[i] = irate[i] + s - (i/(t + eps) + ktr) x[i] for i < n, and
// x[0] + sum over i of c_i x[i] with c_i = -c_(i-1) (shape - i)/i.
void gamma_deriv(int n, double s, double eps, double ktr, double* x, double* R, double* irate);
double calc_sum_x(int n, double shape, double* x);

}  // extern "C"
