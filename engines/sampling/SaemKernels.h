#pragma once
// The Markov chains of the stochastic approximation EM engine: one chain of
// random effects per subject, moved by three Metropolis-Hastings kernels
// whose target is exp(-f), f the subject's eta objective fcnxeta; the chain
// start, the running mean and covariance of visited states, the sweep over
// all subjects, the importance-sampling likelihood of one subject and the
// list of residual-error thetas. Every argument is passed by reference (as a
// pointer); subjects count from 1; matrices are stored column by column.
// Every process runs these on all subjects with the same random stream; none
// of them enters an MPI call.
#include <cstdio>

#include "engines/sampling/SaemResidualTerms.h"

// The largest random-effect count the kernels take (the limit of the
// all-effects random walk); the engine refuses a larger model.
constexpr int SAEM_MAX_ETA = 70;

// Independence proposals from N(0, omega): nmh proposals; ntry and iaccept
// grow by the proposals made and accepted. x and f (the chain state of
// subject izub and its objective) describe the state after the call.
void getsamp1(double* x, double* f, int* nmh, int* ntry, int* iaccept);
// Random walk of all random effects together, step scaleburn3(izub) L z; the
// scale adapts every 50 tries of the subject toward 20 acceptances.
void getsamp3(double* x, double* f, int* nmh, int* ntry, int* iaccept, double* scaleburn3,
              int* iaccmcmc3, int* ntrymcmc3);
// Random walk of one random effect at a time (nmh passes over all of them),
// step sqrt(omega(i,i)) scaleburn4(izub) z; adapts toward 15 in 50.
void getsamp4(double* x, double* f, int* nmh, int* ntry, int* iaccept, double* scaleburn4,
              int* iaccmcmc4, int* ntrymcmc4);
// Folds x (n values) with weight w into the running mean and covariance
// (divisor: the count folded in when w = 1/count); nothing for n <= 0.
void incomega(double* x, int* n, double* w, double* cov, int* ld, double* mean);
// Restarts the random stream (seed -1) and every subject's chain from its
// column of etatable: blupllsub, scales 0.15 and 0.75, counters 0.
void initmcmc(double* samplemcmc2, double* scaleburn3, double* scaleburn4, int* iaccmcmc3,
              int* iaccmcmc4, int* ntrymcmc3, int* ntrymcmc4);

// The next uniform of the kernels' stream, in (0, 1).
double SaemUniform();
// Subject izub's eta objective at eta (leneta values, the bridge's subject
// already set): fcnxeta, with a subject without observations given minus the
// log prior density of eta, and zscoresub 0 for it.
double SaemObjective(double* eta);

// nsweep sweeps of the three kernels over all subjects (nmh steps each), the
// per-subject mean state into eta_mean2, the pooled mean into
// xmusubnewall(1..leneta) and the pooled covariance (masked) into
// omegasubnew, the squared standardised residuals of each error term into
// its sums and the main term's mean into zsummer; rate3 and rate4 the
// truncated integer acceptance quotients of kernels 3 and 4.
void burn(int* nsweep, int* nmh, double* rate3, double* rate4, double* eta_mean2,
          double* samplemcmc2, double* scaleburn3, double* scaleburn4, int* iaccmcmc3,
          int* iaccmcmc4, int* ntrymcmc3, int* ntrymcmc4, double* xmusubnewall);

// Subject isub's log marginal likelihood from nloop draws of the envelope
// N(xmusub, omegacholsub omegacholsub'): the draws into dsample2 (leneta x
// nloop), their normalised weights into wt, the estimate into ll, the
// weighted posterior mean and covariance into xmusubnew and omegasubnew and
// the weighted residual statistic per observation into wtsumzscore. The
// uniforms come from SaemImportancePoints.
void fgintll(int* isub, int* nloop, double* dsample2, double* wt, double* ll);
// Starts the points of fgintll: the scrambled Sobol sequence of dimension
// leneta with its first 1024 + nsampset points passed over (a restarted
// pseudo-random stream when leneta exceeds the Sobol dimensions).
void SaemStartImportancePoints();
// The next point of that source, leneta uniforms in (0, 1) into u.
void SaemImportancePoint(double* u);

// The residual-error thetas of a Gaussian model: ntheta - leneta - 1 of them,
// the thetas leneta + 1 onward (before the last), in iseqresfix; none for a
// model that is not Gaussian or has fewer than leneta + 2 thetas.
void getresfixinfo(int* nresfix, int* iseqresfix);

// The engine's diagnostic numbered file "fort.<unit>", written by the first
// process only: opened (afresh) at its first record and closed by
// SaemCloseNumberedFiles. Every other process gets null.
std::FILE* SaemNumberedFile(int unit);
void SaemCloseNumberedFiles();

// zsummer, the main residual-variance factor that burn hands to the M step,
// and the residual-error terms with the sums of the last burn call.
struct SaemEngineVariables {
  double zsummer = 0;
  SaemResidualTerms terms;
};
extern SaemEngineVariables saemenginevariables;
