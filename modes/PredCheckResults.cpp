// The statistics of one observable in one stratum and the lines they make in
// the predictive check's result files.
#include "modes/PredCheckResults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "modes/BinDataCollector.h"
#include "modes/PredCheckResultLines.h"
#include "modes/PredCheckStats.h"
#include "modes/Predout.h"
#include "mutil/MissingValue.h"

const char* const kPredCkFileNames[7] = {
    "predcheck0.csv",     "predcheck1.csv",     "predcheck2.csv",
    "predcheck0_cat.csv", "predcheck1_cat.csv", "predcheck2_cat.csv",
    "predcheck_bql.csv"};

const char* const kPredCkHeaders[7] = {
    "Strat1,Strat2,Strat3,ID1,ID2,ID3,ID4,ID5,IVAR,DV,LLOQ,ObsName,Reset\n",
    "Strat1,Strat2,Strat3,Bin_Min,IVAR,Bin_Max,DV,ObsName,Q,ObsCat\n",
    "Strat1,Strat2,Strat3,Bin_Min,IVAR,Bin_Max,DV0,DV,ObsName,QI,QE,ObsCat\n",
    "Strat1,Strat2,Strat3,ID1,ID2,ID3,ID4,ID5,IVAR,DV,ObsName,Reset\n",
    "Strat1,Strat2,Strat3,Bin_Min,IVAR,Bin_Max,DV,ObsName,Q,ObsCat\n",
    "Strat1,Strat2,Strat3,Bin_Min,IVAR,Bin_Max,DV0,DV,ObsName,QI,QE,ObsCat\n",
    "Strat1,Strat2,Strat3,Bin_Min,IVAR,Bin_Max,ObservedFraction,"
    "PredictedFraction,ObsName,Q\n"};

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Present(double v) { return v != MISSING_VALUE; }

// The statistics of the stratum; positions as the comments say (nB bins,
// nPI internal and nPE external percents, nCat categories, R replicates).
struct Stats {
  size_t nB = 0, nPI = 0, nPE = 0, nCat = 0, R = 0;
  std::vector<std::vector<size_t>> members;  // per bin, its observations
  std::vector<double> observedBql;     // per bin
  std::vector<bool> below;             // bin * nPI + p
  std::vector<double> observed;        // bin * nPI + p, or bin * nCat + c
  std::vector<double> simBql;          // r * nB + bin
  std::vector<double> perReplicate;    // (r nB + bin) nPI + p, or ... nCat + c
  std::vector<double> simBqlQuantile;  // bin * nPI + p
  std::vector<double> oneLevel;        // (c nB + bin) nPI + p
  std::vector<double> twoLevel;        // (bin nPI + p) nPE + e
};

// Fractions of values per category (exact value; a value in no category
// counts for none), appended to out; MISSING_VALUE (simulated) or not a
// number (observed) each when there are no values.
void AppendFractions(const std::vector<double>& values,
                     const PredCkCategories& cats, size_t nCat, double none,
                     std::vector<double>& out) {
  if (values.empty()) {
    out.insert(out.end(), nCat, none);
    return;
  }
  std::vector<size_t> counts(nCat, 0);
  for (double v : values) {
    const auto found = cats.valueToCategory.find(v);
    if (found != cats.valueToCategory.end() && found->second >= 0 &&
        static_cast<size_t>(found->second) < nCat)
      ++counts[found->second];
  }
  for (size_t c = 0; c < nCat; ++c)
    out.push_back(static_cast<double>(counts[c]) / values.size());
}

// Per bin, the observations whose index names it.
std::vector<std::vector<size_t>> BinMembers(const BinSet& bins, size_t nObs) {
  std::vector<std::vector<size_t>> members(bins.centres.size());
  for (size_t k = 0; k < nObs && k < bins.binIndices.size(); ++k) {
    const int j = bins.binIndices[k];
    if (j >= 0 && static_cast<size_t>(j) < members.size())
      members[j].push_back(k);
  }
  return members;
}

// The present values of bin j among values[offset + k].
void BinValues(const Stats& s, size_t j, const std::vector<double>& values,
               size_t offset, std::vector<double>& out) {
  out.clear();
  for (size_t k : s.members[j]) {
    const double v = values[offset + k];
    if (Present(v)) out.push_back(v);
  }
}

// Step 2: the observed BQL fraction, the below-fraction flags and the
// observed quantiles (continuous) or category fractions per bin.
void ObservedStatistics(const CGetBinDataCollector& c,
                        const PredCkStratumInput& in,
                        const PredCkCategories& cats, Stats& s) {
  std::vector<double> values;
  for (size_t j = 0; j < s.nB; ++j) {
    size_t below = 0;
    values.clear();
    for (size_t k : s.members[j]) {
      if (!Present(c.dvValues[k])) continue;
      values.push_back(c.dvValues[k]);
      if (c.bqlFlags[k]) ++below;
    }
    const double fraction =
        values.empty() ? kNaN : static_cast<double>(below) / values.size();
    s.observedBql.push_back(fraction);
    for (double p : in.PI) s.below.push_back(fraction < p * 0.01);
    if (s.nCat > 0 || !in.continuous())
      AppendFractions(values, cats, s.nCat, kNaN, s.observed);
    else
      GetQuantiles(values, in.PI, s.observed);
  }
}

// Steps 4 to 6: per replicate and bin the simulated BQL fraction (values
// strictly below lloq) and the quantiles or category fractions; the
// quantiles over the replicates of the BQL fractions and, for categories,
// of the fractions.
void SimulatedStatistics(const PredCkStratumInput& in, double lloq,
                         const PredCkCategories& cats, size_t nObs,
                         Stats& s) {
  const std::vector<double>& all = daPredCheckPredObsAllReps;
  std::vector<double> values;
  for (size_t r = 0; r < s.R; ++r) {
    for (size_t j = 0; j < s.nB; ++j) {
      BinValues(s, j, all, r * nObs, values);
      size_t below = 0;
      for (double v : values) below += v < lloq;
      s.simBql.push_back(values.empty()
                             ? MISSING_VALUE
                             : static_cast<double>(below) / values.size());
      if (s.nCat > 0 || !in.continuous())
        AppendFractions(values, cats, s.nCat, MISSING_VALUE, s.perReplicate);
      else
        GetQuantiles(values, in.PI, s.perReplicate);
    }
  }
  // Over the replicates, the entries of one bin (and category) at stride.
  auto overReplicates = [&](const std::vector<double>& list, size_t first,
                            size_t stride) {
    values.clear();
    for (size_t r = 0; r < s.R; ++r) {
      const double v = list[first + r * stride];
      if (Present(v)) values.push_back(v);
    }
    return values;
  };
  if (in.continuous() && in.bql)
    for (size_t j = 0; j < s.nB; ++j)
      GetQuantiles(overReplicates(s.simBql, j, s.nB), in.PI, s.simBqlQuantile);
  if (s.nCat > 0)
    for (size_t c = 0; c < s.nCat; ++c)
      for (size_t j = 0; j < s.nB; ++j)
        GetQuantiles(overReplicates(s.perReplicate, j * s.nCat + c,
                                    s.nB * s.nCat),
                     in.PI, s.oneLevel);
}

// Steps 8 and 10 (continuous): per bin the quantiles of the simulated values
// of all replicates pooled; per bin and internal percent the quantiles, at
// the external percents, of the replicates' quantiles.
void ContinuousSimulatedQuantiles(const PredCkStratumInput& in, size_t nObs,
                                  Stats& s) {
  const std::vector<double>& all = daPredCheckPredObsAllReps;
  std::vector<double> pooled, one;
  for (size_t j = 0; j < s.nB; ++j) {
    pooled.clear();
    for (size_t r = 0; r < s.R; ++r) {
      BinValues(s, j, all, r * nObs, one);
      pooled.insert(pooled.end(), one.begin(), one.end());
    }
    GetQuantiles(pooled, in.PI, s.oneLevel);
  }
  std::vector<double> quantiles;
  for (size_t j = 0; j < s.nB; ++j)
    for (size_t p = 0; p < s.nPI; ++p) {
      quantiles.clear();
      for (size_t r = 0; r < s.R; ++r)
        quantiles.push_back(s.perReplicate[(r * s.nB + j) * s.nPI + p]);
      GetQuantiles(quantiles, in.PE, s.twoLevel);
    }
}

// Step 9: predcheck1.
void WriteOneLevel(const PredCkLines& lines, const PredCkStratumInput& in,
                   const PredCkCategories& cats, const PredCkFiles& files,
                   const Stats& s) {
  const size_t passes = s.nCat > 0 ? s.nCat : 1;
  for (size_t p = 0; p < s.nPI; ++p)
    for (size_t j = 0; j < s.nB; ++j)
      for (size_t c = 0; c < passes; ++c) {
        const size_t at = (c * s.nB + j) * s.nPI + p;
        if (at >= s.oneLevel.size()) continue;
        const std::string* label = nullptr;
        static const std::string kNoLabel;
        if (s.nCat > 0) {
          const auto found = cats.labels.find(static_cast<int>(c));
          label = found != cats.labels.end() ? &found->second : &kNoLabel;
        }
        lines.OneLevel(files.oneLevel, j, s.oneLevel[at], in.PI[p], label);
      }
}

// Step 11: predcheck2.
void WriteTwoLevel(const PredCkLines& lines, const PredCkStratumInput& in,
                   const PredCkCategories& cats, const PredCkFiles& files,
                   const Stats& s) {
  if (s.nCat > 0) {
    // Categories: the observed fraction of each, written as the 50 % line.
    for (size_t j = 0; j < s.nB; ++j)
      for (size_t c = 0; c < s.nCat; ++c) {
        const size_t at = j * s.nCat + c;
        if (at >= s.observed.size()) continue;
        const auto found = cats.labels.find(static_cast<int>(c));
        const std::string label =
            found != cats.labels.end() ? found->second : std::string();
        lines.TwoLevelObserved(files.twoLevel, j, s.observed[at], 50, &label);
      }
    return;
  }
  if (!in.continuous()) return;
  for (size_t p = 0; p < s.nPI; ++p) {
    for (size_t j = 0; j < s.nB; ++j) {
      const size_t at = j * s.nPI + p;
      if (at >= s.observed.size()) continue;
      if (in.bql && !s.below[at]) continue;
      lines.TwoLevelObserved(files.twoLevel, j, s.observed[at], in.PI[p],
                             nullptr);
    }
    for (size_t e = 0; e < s.nPE; ++e)
      for (size_t j = 0; j < s.nB; ++j)
        lines.TwoLevelSimulated(files.twoLevel, j,
                                s.twoLevel[(j * s.nPI + p) * s.nPE + e],
                                in.PI[p], in.PE[e]);
  }
}

// Step 12: predcheck_bql.
void WriteBql(const PredCkLines& lines, const PredCkStratumInput& in,
              const PredCkFiles& files, const Stats& s) {
  for (size_t j = 0; j < s.nB; ++j)
    lines.BqlObserved(files.bql, j, s.observedBql[j]);
  for (size_t j = 0; j < s.nB; ++j)
    for (size_t p = 0; p < s.nPI; ++p)
      lines.BqlPredicted(files.bql, j, s.simBqlQuantile[j * s.nPI + p],
                         in.PI[p]);
}

}  // namespace

double ChooseLloq(double lloq, bool bql, const std::vector<double>& candidates,
                  const std::string& name) {
  if (lloq != 0 || !bql || candidates.empty()) return lloq;
  std::vector<double> sorted(candidates);
  std::sort(sorted.begin(), sorted.end());
  double best = sorted[0];
  size_t bestCount = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    if (j - i > bestCount) {  // ascending: a tie keeps the smaller value
      bestCount = j - i;
      best = sorted[i];
    }
    i = j;
  }
  if (sorted.front() != sorted.back())
    std::fprintf(stderr,
                 "Warning: Multiple LLOQ values were found for %s, and the LLOQ "
                 "value used to generate the worksheet "
                 "PredCheck_BQLFraction is %f (the most frequent of the values "
                 "from %g to %g that its observations give)\n",
                 name.c_str(), best, sorted.front(), sorted.back());
  return best;
}

void AfterPCStuff(const CGetBinDataCollector& c, const PredCkStratumInput& in,
                  const PredCkFiles& files, const BinSet& bins,
                  const PredCkCategories& cats) {
  const PredCkLines lines(c, bins);
  lines.Data(files.data, in.continuous());

  Stats s;
  const size_t nObs = c.Size();
  s.nB = bins.centres.size();
  s.nPI = in.PI.size();
  s.nPE = in.PE.size();
  s.nCat = in.categorical() ? cats.labels.size() : 0;
  s.R = nObs > 0 ? daPredCheckPredObsAllReps.size() / nObs : 0;
  s.members = BinMembers(bins, nObs);

  ObservedStatistics(c, in, cats, s);
  const double lloq =
      ChooseLloq(in.lloq, in.bql, in.lloqCandidates, c.obsName);
  SimulatedStatistics(in, lloq, cats, nObs, s);
  if (in.continuous() && s.nCat == 0) ContinuousSimulatedQuantiles(in, nObs, s);

  WriteOneLevel(lines, in, cats, files, s);
  WriteTwoLevel(lines, in, cats, files, s);
  if (in.continuous() && in.bql) WriteBql(lines, in, files, s);
}
