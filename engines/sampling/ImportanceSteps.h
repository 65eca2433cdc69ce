#pragma once
// The steps that the importance-sampling integration (fgintegrate) and the
// presampling (fgpresampledir2) share: the work arrays, the evaluation of the
// subject objective at the samples dealt over the processes, the exact
// combination of the per-sample values and the normalised weights.
#include <vector>

#include "engine/EngineRoutines.h"

// Work arrays of one subject's integration, grown to the largest sample count
// and dimension met so far and then reused: after the first subject the
// integration allocates nothing.
struct ImportanceWork {
  std::vector<double> points;     // dim x N uniform points, one column per sample
  std::vector<double> dlnimp;     // N: log envelope density of each sample
  std::vector<double> wtcondlog;  // N: log joint density, then log weight
  std::vector<double> statistic;  // N: residual statistic of each sample
  std::vector<double> weights;    // N: normalised weights of the presampling
  std::vector<double> received;   // N: receive buffer of the all-reduce
  std::vector<double> etavecin;   // n: standardised draw of the current sample
  std::vector<double> thetasave;  // ntheta: the thetas at entry
  std::vector<double> centre;     // n zeros: the centre when xmusub is absent
  std::vector<double> mean;       // n: the mean when xmusubnew is absent
  // Samples whose value was not usable (the subject's model cannot be
  // evaluated there, say): this process's count while it evaluates, every
  // process's after the combination.
  int rejected = 0;
};
extern ImportanceWork importancework;

// Set-up of one subject: the work arrays sized and cleared for n random
// effects and N samples, the bridge's subject, the thetas saved, izub.
void BeginSubject(int subject, int n, int N);
// The thetas saved at the set-up back in theta.
void RestoreThetas();
// The uniform points of N samples of dim coordinates, zeroed.
double* UniformPoints(int dim, int N);

// The envelope centre, xmusub when it holds n values, else a vector of the
// work arrays; the posterior mean's vector likewise (xmusubnew).
double* EnvelopeCentre(int n);
double* PosteriorMean(int n);

// The model's objective of the current subject at one sample: the random
// effects and thetas through the bridge, then fcnxeta.
void ModelSampleObjective(int* n, double* eta, double* f);

// Evaluates the objective at the samples (n x N, one per column) that this
// process owns (k mod numprocs = myid), in order: wtcondlog(k) = -f and the
// residual statistic zscoresub, or -1e50 and 1.0 for an unusable value (a
// rejected sample, counted in rejected).
// With watchStop the local stop request is read after each evaluation and a
// request ends the loop; a request passed in (localstop non-zero) evaluates
// nothing. Returns the latest local stop request (localstop when none was
// read).
int EvaluateSamples(MinObjective objective, int n, int N, double* samples, bool watchStop,
                    int localstop);

// Every process's log joint densities and residual statistics in every
// process (one all-reduce of both; each entry is written by one process and
// is -0.0 on the others, so the sums are the owner's values bit for bit
// whatever the number of processes), with the count of rejected samples.
void CombineSamples(int N);
// The same with the stop check riding on the all-reduce: globalstop is set
// when any process passes a non-zero localstop.
void CombineSamplesStopCheck(int N, int* localstop);

// The sample of the largest log joint density (the lowest index on a tie).
int BestSample(int N);

// Log weights (log joint density minus log envelope density), the weights
// normalised to sum 1 into w, and the log of the mean importance ratio.
double NormaliseWeights(int N, double* w);

// Weighted mean of the residual statistics per observation of the subject;
// 0 for a subject without observations.
double WeightedStatistic(int N, const double* w, int subject);
