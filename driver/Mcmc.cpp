// The built-in Markov-chain sampler. Every draw comes from the one generator
// of the run, so the same seed and data give the same chains.
#include "driver/Mcmc.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/DataBuffer.h"
#include "driver/ModelException.h"
#include "driver/Random.h"
#include "driver/ResultFile.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "engine/ThetaBounds.h"
#include "eval/LikelihoodObjectives.h"
#include "output/MatrixInvert.h"

namespace {

constexpr int kIterations = 1000;
constexpr int kPasses = 5;
constexpr double kEtaStep = 0.05;
constexpr double kThetaStep = 0.02;
// Minus the target of a proposal that could not be evaluated: never taken.
constexpr double kRefused = std::numeric_limits<double>::infinity();

// Runs one proposal's evaluation. A proposal where a subject's model cannot
// be evaluated (its run failed) is refused like any other: false, with the
// failure's message kept, and the chain stays where it is. A chain none of
// whose proposals could be evaluated ends the run with that message.
struct ProposalRuns {
  int failed = 0;
  std::string message;

  template <class Run>
  bool Evaluate(Run&& run) {
    try {
      run();
      return true;
    } catch (CSubjectModelException* e) {
      ++failed;
      message = e->GetErrorMessage();
      delete e;
      return false;
    }
  }
  void EndIfNoneRan() const {
    if (failed >= kIterations) ThrowModelException(message);
  }
};

// One chain: the quantities it moves (in place), the samples of each and the
// last accepted target value.
class Chain {
 public:
  Chain(double* const* values, int n)
      : values_(values, values + n), copy_(n), samples_(n), last_(-1e70) {
    for (auto& s : samples_) s.reserve(kIterations);
  }

  void Keep() {
    for (size_t j = 0; j < values_.size(); ++j) copy_[j] = *values_[j];
  }

  // Accepts t against the last accepted value or restores the copy, then
  // records every quantity's current value.
  void Decide(double t) {
    bool accept = t - last_ >= 0;
    if (!accept) {
      const double e = std::exp(t - last_);
      const double u = GetUniform();
      accept = e > u;
    }
    if (accept) {
      last_ = t;
    } else {
      for (size_t j = 0; j < values_.size(); ++j) *values_[j] = copy_[j];
    }
    for (size_t j = 0; j < values_.size(); ++j)
      samples_[j].push_back(*values_[j]);
  }

  // Median of quantity j's samples: the entry at count / 2 once sorted.
  double Median(int j) {
    std::vector<double>& s = samples_[j];
    if (s.empty()) return *values_[j];
    MergeSortDoubles(s.data(), 0, static_cast<int>(s.size()));
    return s[s.size() / 2];
  }

  int Size() const { return static_cast<int>(values_.size()); }
  double* Value(int j) { return values_[j]; }

 private:
  std::vector<double*> values_;
  std::vector<double> copy_;
  std::vector<std::vector<double>> samples_;
  double last_;
};

// One pass over every subject's level-5 random effects, each where the
// random-effect layout keeps it; writes the medians to the pass file.
void EtaPass(int pass) {
  char name[32];
  std::snprintf(name, sizeof name, "EtaStacked%03d.csv", pass);
  ResultFile file(name, ResultFile::Staged);
  FILE* out = file.fp();
  for (int i = 0; i < nSubjectRecords; ++i) {
    iSubj = i;
    const SubjectRecord& r = subjects[i];
    // Quoted only when a CSV reader needs it: "  1, ..." stays as it was.
    const std::string id = CsvField(tarvex.IdText(r.id.data[4]));
    restartId = r.id;
    for (int k = 0; k < 5; ++k) args[k + 1] = r.rows[k];
    double* row = r.rows[4];
    std::vector<double*> values(nEta5);
    for (int j = 0; j < nEta5; ++j) values[j] = row + j;
    Chain chain(values.data(), nEta5);
    ProposalRuns runs;
    for (int it = 0; it < kIterations; ++it) {
      chain.Keep();
      for (int j = 0; j < nEta5; ++j) row[j] += kEtaStep * GetNormal();
      double f = kRefused;
      runs.Evaluate([&] { llEta5MCMC(nEta5, row, &f, 1, r.pos1); });
      chain.Decide(-f);
    }
    runs.EndIfNoneRan();
    for (int j = 0; j < nEta5; ++j) {
      row[j] = chain.Median(j);
      std::fprintf(out, "%3s, %7g\n", id.c_str(), row[j]);
    }
  }
  file.Close();
}

// The bounds of the first n thetas as the model holds them (after /fixef);
// a bound of magnitude 1e10 or more, or the missing value, is absent. A
// bound that the start violates is not enforced in the whole run, so that
// the chain can move. Two equal bounds hold their theta: it is not proposed
// to move (Held).
struct ThetaBounds {
  std::vector<double> low, high;

  explicit ThetaBounds(int n) {
    const int nt = GetNTheta() > n ? GetNTheta() : n;
    low.assign(nt, -HUGE_VAL);
    high.assign(nt, HUGE_VAL);
    if (nt > 0) GetThetaLimits(low.data(), high.data());
    for (int j = 0; j < n; ++j) {
      if (nobound(low[j]) || !(low[j] <= args[0][iaTheta2FixefErr[j]])) low[j] = -HUGE_VAL;
      if (nobound(high[j]) || !(high[j] >= args[0][iaTheta2FixefErr[j]])) high[j] = HUGE_VAL;
    }
  }
  bool Held(int j) const { return low[j] == high[j]; }
  bool Within(const std::vector<double>& theta) const {
    for (std::size_t j = 0; j < theta.size(); ++j)
      if (!(theta[j] >= low[j] && theta[j] <= high[j])) return false;
    return true;
  }
};

// One pass over the thetas that are not residual-error standard deviations,
// each moved where the fixed-effect vector keeps it. The objective gets a
// copy of them: it writes its argument into the same vector. A proposal
// outside the thetas' bounds is refused unevaluated (the bounds are the
// support of the thetas), so every sample lies within them.
void ThetaPass(const std::vector<double>& thetaScale, const ThetaBounds& bounds) {
  const int n = nThetaMinusSigma;
  std::vector<double*> values(n);
  for (int j = 0; j < n; ++j) values[j] = args[0] + iaTheta2FixefErr[j];
  Chain chain(values.data(), n);
  ProposalRuns runs;
  std::vector<double> theta(n);
  int count = n;
  for (int it = 0; it < kIterations; ++it) {
    chain.Keep();
    for (int j = 0; j < n; ++j)
      *values[j] += GetNormal() * thetaScale[j] * kThetaStep;
    for (int j = 0; j < n; ++j) theta[j] = *values[j];
    double f = kRefused;
    if (bounds.Within(theta))
      runs.Evaluate([&] { llTheta(&count, theta.data(), &f, tarvex.stream1.byteBuf); });
    chain.Decide(-f);
  }
  runs.EndIfNoneRan();
  for (int j = 0; j < n; ++j) *values[j] = chain.Median(j);
}

}  // namespace

void RunBuiltInSampler() {
  // The prior of the random-effect chains. The singular flag is not looked
  // at: an omega with a zero row leaves omega5inv as it was and the
  // determinant 1.
  int singular = 0;
  MatrixInvert(nEta5, omega5, omega5inv, detOmega5, singular);
  const int n = nThetaMinusSigma > 0 ? nThetaMinusSigma : 0;
  const ThetaBounds bounds(n);
  std::vector<double> thetaScale(n);
  for (int j = 0; j < n; ++j) thetaScale[j] = bounds.Held(j) ? 0.0 : args[0][iaTheta2FixefErr[j]];
  // The passes report on the console as an engine's iterations do: a run
  // that prints nothing cannot be told from one that hangs.
  for (int pass = 0; pass < kPasses; ++pass) {
    EtaPass(pass);
    std::printf("Sampler (/m 100): random-effect pass %d of %d done, medians in "
                "EtaStacked%03d.csv\n",
                pass + 1, kPasses, pass);
    std::fflush(stdout);
    if (pass == kPasses - 1) break;
    if (nThetaMinusSigma < 1) continue;
    ThetaPass(thetaScale, bounds);
    std::printf("Sampler (/m 100): fixed-effect pass %d of %d done\n", pass + 1, kPasses - 1);
    std::fflush(stdout);
  }
}

void SamplerResults() {
  int singular = 0;
  MatrixInvert(nEta5, omega5, omega5inv, detOmega5, singular);
  const int n = nEta5 > 0 ? nEta5 : 0;
  std::vector<double> lower(static_cast<size_t>(n) * n, 0.0);
  // A factor that fails (an omega that is not positive definite) is shown as
  // zeros rather than as a partial factor.
  if (n > 0 && !ltcholCol(n, omega5, lower.data())) lower.assign(lower.size(), 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i)
      omega5cholUL[i + j * n] = omega5cholUL[j + i * n] = lower[i + j * n];
  dLLLaplace = std::numeric_limits<double>::quiet_NaN();
  dEpsShrinkage = std::numeric_limits<double>::quiet_NaN();
}
