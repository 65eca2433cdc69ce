#pragma once
// Work arrays of the per-subject routines (eta objective, linearisation,
// random-effect estimation, initial predictions), grown to the run's largest
// subject and random-effect count and then reused: the per-evaluation path
// allocates nothing once the first subject has been seen.
#include <cstddef>
#include <vector>

struct ConditionalWork {
  // Outputs of one prediction run (nobsmax each): times, last-dose times,
  // predictions, observations, variance factors; integer outputs unused here.
  std::vector<double> x, lastDose, ypred, yobs, varfun;
  std::vector<int> whichDose, whichReset, whichObs;
  // Predictions of the forward and backward trials of the linearisation.
  std::vector<double> ypredPlus, ypredMinus, yobsTrial, varfunTrial;
  // Residual part of the linearisation: n x n covariance, outer vector,
  // raw residuals.
  std::vector<double> covyobs, zouter, cwresraw;
  // leneta vectors: eta steps, the minimiser's final point and gradient,
  // difference-Hessian steps and neighbour values, a trial eta.
  std::vector<double> steplinz, xplsblup, gradblup, stepsz, anbr, etaTrial;
  // leneta x leneta matrices: the minimiser's Hessian slice of the subject,
  // the difference Hessian, an inverse.
  std::vector<double> hessslice, hessfd, hinv;
  // A subject's first mode and its minimiser Hessian, kept while its etas
  // are searched once more from zero (leneta, leneta x leneta).
  std::vector<double> firstmode, firsthess;
  // Inverse Hessians of every subject (leneta x leneta x nsub) and a
  // per-subject scratch vector (nsub), a row of a table (nsub).
  std::vector<double> etainvhessaccbysub, subjectScratch, rowScratch;
  // Scratch of globalvec.
  std::vector<double> reduceScratch;

  // Grows the arrays to the sizes of this run (never shrinks them).
  void Fit(int nobsmax, int leneta, int nsub);
  // Grows the prediction arrays alone.
  void FitObservations(int nobsmax);
};

extern ConditionalWork conditionalwork;

// Runs of a subject's model (prediction runs and model objectives) made by
// the per-subject routines since the process started, for the benchmarks.
extern long long conditionalmodelruns;

// The model's own eta objective of the current subject (the bridge's
// fcneta_), counted; +infinity when the subject's model cannot be evaluated
// at these etas (its failure kept for subject izub). The model's objective
// counts censored observations: for a subject whose censored observations
// the method leaves out it is the eta objective (fcnxeta) instead, the one
// the subject's mode minimises, so that the eta Hessian's differences leave
// them out too.
void ConditionalModelObjective(int* n, double* eta, double* f);

// One prediction run of the current subject (the bridge's getpred_) with the
// shared buffers for the outputs not asked for: predictions, observations and
// variance factors into the given arrays (nobsmax each), the count into nobs.
// False when the subject's model cannot be evaluated at these parameters
// (its failure kept for subject izub): the outputs are then not to be used.
bool ConditionalPredict(double* ypred, double* yobs, double* varfun, int* nobs);

// While it lives, a prediction run records at most as many observations as
// the work arrays above hold for one subject (nobsmax; it still counts them
// all), so that a subject reporting more is refused by the caller with
// nothing written past them.
class PredictionRoom {
 public:
  PredictionRoom();
  ~PredictionRoom();
  PredictionRoom(const PredictionRoom&) = delete;
  PredictionRoom& operator=(const PredictionRoom&) = delete;
};
