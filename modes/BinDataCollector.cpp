/*
 * Gathers observations per stratum for the predictive check and steps through the strata.
 * PrepareStratValues must run before init_strats, whose countdown relies on the descending order
 * it leaves in allValues. init_strats writes the chosen names and values into the collector, and
 * IsActiveStratum then compares them with the model's current variables.
 */
#include "modes/BinDataCollector.h"

#include <algorithm>
#include <map>

#include "MUtil.h"
#include "data/StartupRecords.h"
#include "driver/Utilities.h"

CGetBinDataCollector* pGetBinCollector = nullptr;

void CGetBinDataCollector::Init() {
  obsName.clear();
  xVarName.clear();
  InitForNextObservable();
}

void CGetBinDataCollector::InitForNextObservable() {
  profileObsCount = 0;
  subjectCount = 0;
  profileCount = 0;
  xValues.clear();
  dvValues.clear();
  bqlFlags.clear();
  sumXByPosition.clear();
  countByPosition.clear();
  profileLengths.clear();
  profileLengthCounts.clear();
  resetIndices.clear();
}

void CGetBinDataCollector::SetObsName(const std::string& name) {
  obsName = name.substr(0, kMaxNameLength);
}

void CGetBinDataCollector::SetXVarName(const std::string& name) {
  xVarName = name.substr(0, kMaxNameLength);
}

void CGetBinDataCollector::CountProfileLength(int length) {
  // The position found here indexes both vectors, so lengths and counts must grow together.
  // Lengths 5, 3, 5 leave {5, 3} and {2, 1}.
  const auto at =
      std::find(profileLengths.begin(), profileLengths.end(), length);
  if (at != profileLengths.end()) {
    ++profileLengthCounts[at - profileLengths.begin()];
  } else {
    profileLengths.push_back(length);
    profileLengthCounts.push_back(1);
  }
  ++profileCount;
}

bool IsActiveStratum(const CGetBinDataCollector& collector) {
  for (const Stratum& s : collector.strata) {
    // Blank entries restrict nothing, so a collector with no named stratum accepts every subject.
    if (s.name.empty()) continue;
    double value = 0.0;
    if (!GetVarValue(s.name.c_str(), &value)) return false;
    if (!(value == s.value)) return false;  // NaN never matches
  }
  return true;
}

void PrepareStratValues() {
  for (auto& entry : allValues) {
    std::vector<double>& v = entry.second;
    MergeSortDoubles(v.data(), 0, static_cast<int>(v.size()));
    // unique drops only adjacent repeats, so the sort has to come first.
    v.erase(std::unique(v.begin(), v.end()), v.end());
    std::reverse(v.begin(), v.end());
  }
}

bool init_strats(const std::vector<std::string>& names,
                 std::vector<int>& odometer, bool first,
                 CGetBinDataCollector& collector) {
  // Clearing all three entries keeps a previous observable's names from still filtering subjects.
  collector.strata.assign(3, Stratum());
  // Without names the one stratum of all subjects is visited once.
  if (names.empty()) return first;
  static const std::vector<double> kNoValues;
  odometer.resize(names.size(), 0);
  bool carry = true;
  for (int k = static_cast<int>(names.size()) - 1; k >= 0; --k) {
    const auto found = allValues.find(names[k]);
    const std::vector<double>& values =
        found != allValues.end() ? found->second : kNoValues;
    // Only a position that has just stepped can pass below its first value:
    // a covariate without values (position -1) must not end the enumeration
    // or step the covariates before it when no carry reaches it.
    if (carry) {
      // On the first call every position drops from 0 to -1 and wraps to its last index, the
      // smallest value. With A {2, 1} and B {20, 10} the calls give (1, 10), (1, 20), (2, 10), (2,
      // 20); then A wraps again and the enumeration ends.
      --odometer[k];
      if (odometer[k] < 0) {
        if (k == 0 && !first) return false;
        odometer[k] = static_cast<int>(values.size()) - 1;
      } else {
        carry = false;
      }
    }
    const int at = odometer[k];
    if (k < 3) {
      collector.strata[k].name = names[k];
      collector.strata[k].value =
          at >= 0 && at < static_cast<int>(values.size()) ? values[at] : 0.0;
    }
  }
  return true;
}

std::vector<std::string> str_to_array(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // "WT;AGE;SEX" gives WT and AGE, since only a semicolon closes an element.
  for (size_t end = text.find(';'); end != std::string::npos;
       end = text.find(';', start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
