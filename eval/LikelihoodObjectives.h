#pragma once
// The objectives that the engines (through the bridge) and the built-in
// sampler minimise: the negated log-likelihood of all subjects at trial
// thetas, and of the current subject at trial subject-level etas, with the
// optional multivariate normal prior of the etas. All use process-wide
// scratch storage and the run globals: main thread only, not reentrant.

// Failure value of the objectives: a subject that cannot be evaluated, or
// etas that are not finite.
constexpr double kObjectiveFailure = 100000.0;

// *f = -sum of the subjects' log-likelihoods, with n thetas put in place for
// the call (restored afterwards) and every subject's random effects taken
// from its rows of the random-effect layout. `stream` is the start of event
// stream 1; the subjects are those of the subject records (after any
// bootstrap resampling).
void llTheta(int* n, double* theta, double* f, const unsigned char* stream);
// The terms of llTheta one by one: values[s] = -LL of subject record s alone
// (nSubjectRecords values), NaN for a subject whose model run failed. For
// telling which subjects make the sum unusable; nothing is thrown for a
// failed subject.
void llThetaBySubject(int* n, double* theta, double* values);

// *f = -(LL + prior) of the current subject (restartId, entry 5 of args) at
// n trial etas; `stream` is the subject's first instruction in stream 1.
// llEta5 first puts the engine's current thetas into the fixed effects and
// fetches the engine's omega for the prior; llEta5MCMC uses both as the run
// state holds them.
void llEta5(int n, double* eta, double* f, int bPrior,
            const unsigned char* stream);
void llEta5Grad(int n, double* eta, double* f, double* grad, int bPrior,
                const unsigned char* stream);
void llEta5MCMC(int n, double* eta, double* f, int bPrior,
                const unsigned char* stream);

// Log density at x of N(0, Sigma) with det(Sigma) = det and Sigma^-1 = ainv
// (n x n); -0.0 when det is not positive.
double GetMVNLogDensity(int n, double* x, double det, double* ainv);
// g = -(x' ainv), the gradient of that log density.
void GetMVNLogDensityGrad(int n, double* x, double* ainv, double* g);
