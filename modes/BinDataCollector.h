#pragma once
// The predictive check's observation collector: everything gathered about
// the current observable in the current stratum (x values, observed values,
// below-limit flags, subjects, reset counts, the counts per profile), and the
// strata: which combination of stratification-covariate values the subjects
// must have, how those combinations are enumerated, and the test of the
// subject being run.
#include <string>
#include <vector>

#include "mutil/Subject.h"

// One stratification position: the covariate's name (empty: the position is
// not used) and the value that defines the stratum.
struct Stratum {
  std::string name;
  double value = 0.0;
};

class CGetBinDataCollector {
 public:
  // Longest observable or x-variable name kept.
  static constexpr size_t kMaxNameLength = 255;

  CGetBinDataCollector() = default;
  CGetBinDataCollector(const CGetBinDataCollector&) = delete;
  CGetBinDataCollector& operator=(const CGetBinDataCollector&) = delete;

  // Empties obsName and xVarName, then InitForNextObservable.
  void Init();
  // Zeroes the counts and empties the per-observation and per-position data
  // and the profile lengths; keeps the names, currentSubjectId, subjectIds
  // and strata. Called before every stratum of every observable.
  void InitForNextObservable();
  void SetSubjectId(const SubjectId& id) { currentSubjectId = id; }
  void ResetSubjectIds() { subjectIds.clear(); }
  void AddSubjectId() { subjectIds.push_back(currentSubjectId); }
  // The names, cut to kMaxNameLength characters.
  void SetObsName(const std::string& name);
  void SetXVarName(const std::string& name);
  // Counts one profile length: its count rises when it was met before,
  // otherwise it is appended with count 1; profileCount rises.
  void CountProfileLength(int length);
  // Number of collected observations.
  size_t Size() const { return xValues.size(); }

  // Observations of the current subject counted so far; not restarted at a
  // reset, so a length counted after a reset includes those before it.
  int profileObsCount = 0;
  std::vector<double> xValues;   // per observation, in collection order
  std::vector<double> dvValues;  // observed values; corrected in place later
  std::vector<bool> bqlFlags;    // set: the data mark the value below the limit
  // Per ordinal position within a subject (running on across resets): the
  // sum of the x values (then their mean) and the number of observations.
  std::vector<double> sumXByPosition;
  std::vector<int> countByPosition;
  std::string obsName;   // the current observable
  std::string xVarName;  // its x-axis variable; empty means time
  std::vector<int> profileLengths;       // distinct lengths, first met first
  std::vector<int> profileLengthCounts;  // how often each was counted
  int subjectCount = 0;  // subjects ended during the binning run
  int profileCount = 0;  // profile lengths counted during the binning run
  std::vector<double> resetIndices;  // per observation, resets passed
  SubjectId currentSubjectId = {{-1, -1, -1, -1, -1}};
  std::vector<SubjectId> subjectIds;  // per observation
  // Empty until the first stratum is chosen, then three entries.
  std::vector<Stratum> strata;
};

// The collector of the running predictive check; null at all other times.
extern CGetBinDataCollector* pGetBinCollector;

// True when the subject being run belongs to the collector's stratum: every
// stratum entry with a name must name a model variable whose current value
// (GetVarValue) equals the entry's value exactly. Evaluated per observation,
// so a time-varying covariate can put some of a subject's observations in the
// stratum and others not.
bool IsActiveStratum(const CGetBinDataCollector& collector);

// Orders the values of every stratification covariate in allValues
// (data/StartupRecords.h) for the enumeration: distinct values, descending.
// Done once by a predictive check before its first observable.
void PrepareStratValues();

// Sets the next stratum of an observable into the collector's three strata;
// false once every stratum has been visited. names are the observable's
// stratification covariates (at most three), odometer one position per name
// (all 0 before the first call), first true on the first call. The strata
// come in ascending order of the values, the last covariate varying fastest;
// their number is the product of the covariates' numbers of distinct values,
// a covariate without values counting as one stratum of value 0. Without
// names there is exactly one stratum (every subject): true on the first
// call, false on the next.
bool init_strats(const std::vector<std::string>& names,
                 std::vector<int>& odometer, bool first,
                 CGetBinDataCollector& collector);

// The elements of a ';'-terminated option list: the texts before each ';'
// (two ';' in a row give an empty element); text after the last ';' is no
// element.
std::vector<std::string> str_to_array(const std::string& text);
