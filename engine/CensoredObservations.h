#pragma once
// Censored observations (below the quantification limit: the likelihood of
// one is the probability that the observation lies below the limit) in the
// engines' eta objective.
//
// The Gaussian route of the eta objective (predictions, observations and
// residual weights in closed form) has no censored observation: the model
// predicts none. A method whose approximation of the likelihood can take the
// probability of a censored observation in counts them by evaluating the
// subject's objective through the model's own likelihood instead; the
// others leave them out, consistently in every part of their objective, and
// the run says so at its start (driver/CensoredWarning.h).

// Whether a run of method `method` (the /m number) counts censored
// observations, with the first-order conditional eta Hessian switch and the
// quadrature order it runs with, for a model that allows (gaussian 1) or
// does not allow the Gaussian route. ZUDOD integrates the exact likelihood,
// the Laplacian method differences it or integrates it by adaptive
// quadrature, the naive pooled method and the sampler (100) use the model's
// likelihood; without the Gaussian route every objective is the model's.
bool censoredcountedby(int method, int focehess, int norderagq, int gaussian);

// The same for the run in hand (the sizing call's method and the settings
// in force).
bool censoredcounted();

// The same for the run that the sizing call prepared, before its engine
// starts: the settings nobody set taken at the defaults the engine start
// gives them.
bool censoredcountedatstart();

// The number of censored observations of the sized run.
int censoredobservationcount();

// Whether the eta objective of subject s (from 1) counts censored
// observations of it: the method counts them and the subject has some.
bool subjectcensoredcounted(int s);

// Whether a method with random effects evaluates subject s (from 1): it has
// a quantified observation, or censored ones that the method counts (then
// its eta mode is that of the prior and the censored terms).
bool subjectevaluated(int s);

// Whether the Gaussian route leaves censored observations of subject s out:
// the method does not count them and the subject has some.
bool subjectcensoredleftout(int s);

// Minus the log joint density of subject izub's observations, its censored
// ones counted, and its random effects eta (n of them) at the current
// parameters, by the model's own likelihood; with grad non-null also its
// gradient in eta. +infinity (gradient not a number) where the subject's
// model cannot be evaluated.
void censoredsubjectobjective(int* n, double* eta, double* f, double* grad);
