// The expectation step of the sampling EM engine for one subject: the
// subject's likelihood integrated over its random effects by importance
// sampling from an envelope around its current posterior.
#include "engine/EngineFramework.h"
#include "engine/GlobalVariables.h"
#include "engine/SubjectFailure.h"
#include "engines/sampling/ImportanceEnvelope.h"
#include "engines/sampling/ImportanceSampling.h"
#include "engines/sampling/ImportanceSteps.h"
#include "engines/sampling/SampleStatistics.h"

namespace {

GlobalVariables& g = global_variables;

// Every process draws every sample (the generators stay in step), with its
// log envelope density.
void DrawSamples(const ImportanceEnvelope& e, const double* points, double* dsample) {
  ImportanceWork& w = importancework;
  for (int k = 1; k <= e.N; ++k)
    w.dlnimp[(std::size_t)k - 1] =
        DrawSample(e, k, points + (long long)(k - 1) * e.dim, w.etavecin.data(),
                   dsample + (long long)(k - 1) * e.n);
}

// No sample of the subject could be evaluated: the run ends naming the
// subject. Every process knows it from the combined count, and every process
// evaluates the first sample (the same vector everywhere) once more, so that
// all of them end with the same message.
[[noreturn]] void NoUsableSample(MinObjective objective, int subject, int n, double* dsample) {
  forgetsubjectfailure(subject);
  int nn = n;
  double f = 0;
  objective(&nn, dsample, &f);
  subjectfailureexit(subject, "the model cannot be evaluated at any of its importance samples",
                     false);
}

}  // namespace

void ImportanceIntegrate(MinObjective objective, int* isub, int* nsamp, double* dsample,
                         double* wt, double* ll) {
  const int n = g.leneta, N = *nsamp, subject = *isub;
  BeginSubject(subject, n, N);
  const ImportanceEnvelope e = MakeEnvelope(n, N);

  // A stop requested before the samples rides on the one collective of the
  // subject, after them: every process still draws every sample (the
  // generators stay in step), the process that saw the request evaluates
  // none, and all of them leave together with the outputs unwritten.
  int localstop = stoprequested_();
  double* points = UniformPoints(e.dim, N);
  FillUniformPoints(e, points);
  DrawSamples(e, points, dsample);

  localstop = EvaluateSamples(objective, n, N, dsample, true, localstop);
  CombineSamplesStopCheck(N, &localstop);
  if (saveearlyvars.globalstop) return;
  // A rejected sample only has a negligible weight; with none left, the
  // subject's likelihood cannot be integrated.
  if (importancework.rejected >= N) NoUsableSample(objective, subject, n, dsample);

  *ll = NormaliseWeights(N, wt);
  g.wtsumzscore = WeightedStatistic(N, wt, subject);
  int nn = n, mm = N;
  discretestat(&mm, &nn, dsample, &nn, wt, PosteriorMean(n), g.omegasubnew.data(), &nn);
  RestoreThetas();
}

void fgintegrate(int* isub, int* nsamp, double* dsample, double* wt, double* ll) {
  ImportanceIntegrate(ModelSampleObjective, isub, nsamp, dsample, wt, ll);
}
