#pragma once
// Importance-sampling integration of one subject's likelihood over its
// random effects (the expectation step of the sampling EM engine). Every
// argument is passed by reference (as a pointer); subjects count from 1.
// The presampling of the start-up, fgpresampledir2, is declared with the
// engine services (engine/EngineServices.h).
#include "engine/EngineRoutines.h"

// Integrates subject isub over nsamp samples from the envelope around
// xmusub with factor omegacholsub (kind impsampdof, quasi-random or
// Monte-Carlo points by iflagmcpem): the samples (leneta x nsamp) into
// dsample, their normalised weights into wt, the log of the subject's
// marginal likelihood into ll, the weighted posterior mean and covariance
// into xmusubnew and omegasubnew, the weighted residual statistic per
// observation into wtsumzscore. Collective: every process calls it for the
// same subjects in the same order and gets the same results; sample k is
// evaluated by the process of rank k mod numprocs. When globalstop is set on
// return nothing was written.
void fgintegrate(int* isub, int* nsamp, double* dsample, double* wt, double* ll);

// The same integration with another subject objective of the shape
// fcn(n, eta, f) (minus the log joint density of the subject's data and eta)
// in place of the model's, which sets the random effects and thetas through
// the bridge and evaluates fcnxeta.
void ImportanceIntegrate(MinObjective objective, int* isub, int* nsamp, double* dsample,
                         double* wt, double* ll);

// The presampling with another subject objective (see ImportanceIntegrate).
void PresampleSubject(MinObjective objective, int* isub, double* samplepre, double* dsamplepre,
                      double* ll);
