#pragma once
// The lines of the predictive check's result files, one writer per stratum
// and observable (used by AfterPCStuff, modes/PredCheckResults.cpp). Every
// line starts with the three strata values; numbers are written with
// "%.15g", a value that is missing (not a number, or MISSING_VALUE) as an
// empty field; text fields are quoted CSV fields; percents read "05%",
// "50%", "97.5%".
#include <cstdio>
#include <string>

#include "modes/Binning.h"

class CGetBinDataCollector;

class PredCkLines {
 public:
  PredCkLines(const CGetBinDataCollector& collector, const BinSet& bins);

  // predcheck0 (continuous: the BLOQ form for an observation the data mark
  // below the limit, its observed value as LLOQ) or predcheck0_cat: one line
  // per collected observation.
  void Data(std::FILE* f, bool continuous) const;
  // predcheck1: DV of bin j at percent q; label: the category's (null for a
  // continuous observable).
  void OneLevel(std::FILE* f, size_t j, double dv, double q,
                const std::string* label) const;
  // predcheck2, observed statistic: DV0 at internal percent q, QE "--".
  void TwoLevelObserved(std::FILE* f, size_t j, double dv0, double q,
                        const std::string* label) const;
  // predcheck2, simulated quantile: DV at internal percent qi, external qe.
  void TwoLevelSimulated(std::FILE* f, size_t j, double dv, double qi,
                         double qe) const;
  // predcheck_bql: the observed fraction of bin j, and the predicted one at
  // percent q.
  void BqlObserved(std::FILE* f, size_t j, double fraction) const;
  void BqlPredicted(std::FILE* f, size_t j, double fraction, double q) const;

 private:
  // The strata and the bin's Bin_Min, IVAR (centre) and Bin_Max.
  std::string BinStart(size_t j) const;

  const CGetBinDataCollector& c_;
  const BinSet& bins_;
  std::string strata_;  // "S1,S2,S3"
  std::string name_;    // the observable's name, quoted
};

// A number field ("%.15g"); empty for a value that is missing.
std::string PredCkNumber(double v);
// A percent field: "%02g%%" quoted.
std::string PredCkPercent(double q);
// A text as a quoted CSV field (a quote inside doubled).
std::string PredCkText(const std::string& text);
