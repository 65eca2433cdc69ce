#pragma once
// The result files of the predictive check: after the replicates of one
// observable in one stratum, AfterPCStuff computes the observed and
// simulated statistics per bin and appends the stratum's lines to
// "predcheck0.csv", "predcheck1.csv", "predcheck2.csv" (continuous
// observables), their "_cat" forms (the other kinds) and "predcheck_bql.csv".
// The run (modes/PredCheckRun.cpp) opens the files and writes their header
// lines (PredCkHeaders).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "modes/Binning.h"

class CGetBinDataCollector;

// The header lines of the seven files, in the order the run opens them:
// predcheck0, 1, 2, then the three _cat files, then predcheck_bql.
extern const char* const kPredCkFileNames[7];
extern const char* const kPredCkHeaders[7];

// The four files one observable writes to: data (predcheck0), one-level
// (predcheck1), two-level (predcheck2), and the BQL fractions.
struct PredCkFiles {
  std::FILE* data = nullptr;
  std::FILE* oneLevel = nullptr;
  std::FILE* twoLevel = nullptr;
  std::FILE* bql = nullptr;
};

// The categories of a categorical observable (modes/PredCheckCategories.h).
struct PredCkCategories {
  std::map<double, int> valueToCategory;
  std::map<int, std::string> labels;
};

// What AfterPCStuff is given besides the collector and the simulated values
// of all replicates (daPredCheckPredObsAllReps, corrected).
struct PredCkStratumInput {
  int kind = 0;       // the observable's ObsType with the bit of value 4 clear
  bool bql = false;   // the observable's /bql switch
  double lloq = 0;    // the model's quantification limit, 0 when none
  std::vector<double> PI, PE;  // internal and external percents
  std::vector<double> lloqCandidates;  // observed values flagged BQL, as read

  // A continuous observable: Gaussian or a user-written continuous
  // log-likelihood.
  bool continuous() const { return kind == 0; }
  // The others are summarised by the fractions of their values in each
  // category: categorical, count and event observables (an event record's
  // value is the number of events since the record before, so its
  // categories are 0, 1, ...).
  bool categorical() const { return kind == 1 || kind == 2 || kind == 3; }
};

// Writes the stratum's lines (see PredCheckResults.cpp). The values of an
// observation whose bin index names no bin take part in no statistic.
void AfterPCStuff(const CGetBinDataCollector& collector,
                  const PredCkStratumInput& input, const PredCkFiles& files,
                  const BinSet& bins, const PredCkCategories& categories);

// The quantification limit of the BQL fractions: lloq itself unless it is 0,
// the BQL switch is on and there are candidates; then the most frequent
// candidate (the smaller one on a tie), with a message on the standard error
// stream when the candidates differ.
double ChooseLloq(double lloq, bool bql, const std::vector<double>& candidates,
                  const std::string& name);
