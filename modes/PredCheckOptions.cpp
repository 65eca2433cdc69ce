// The per-observable option lists of the predictive check.
#include "modes/PredCheckOptions.h"

#include <strings.h>

#include <sstream>

#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "mutil/MissingValue.h"

namespace {

bool IsPercentChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> SplitPredCkList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<double> ReadPercents(const std::string& element,
                                 const char* option) {
  std::vector<double> out;
  size_t i = 0;
  while (i < element.size()) {
    if (!IsPercentChar(element[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < element.size() && IsPercentChar(element[end])) ++end;
    const std::string token = element.substr(i, end - i);
    const char* p = token.c_str();
    double value = 0;
    if (!SeeNum(p, value, false) || value == MISSING_VALUE) break;
    if (!(value >= 0 && value <= 100))
      ThrowModelException(std::string(option) + ": the percent " + token +
                          " is outside 0 to 100");
    out.push_back(value);
    i = end;
  }
  return out;
}

std::vector<std::vector<double>> ReadInternalPercents(const std::string& text) {
  std::vector<std::vector<double>> out;
  for (const std::string& element : SplitPredCkList(text)) {
    std::vector<double> percents = ReadPercents(element, "/pcpi");
    if (!percents.empty()) out.push_back(std::move(percents));
  }
  return out;
}

std::vector<std::vector<double>> ReadExternalPercents(const std::string& text) {
  std::vector<std::vector<double>> out;
  for (const std::string& element : SplitPredCkList(text))
    out.push_back(element == "-" ? std::vector<double>()
                                 : ReadPercents(element, "/pcpe"));
  return out;
}

std::vector<bool> ReadBqlSwitches(const std::string& text) {
  std::vector<bool> out;
  for (const std::string& element : SplitPredCkList(text))
    out.push_back(Trimmed(element) == "1");
  return out;
}

void ApplyBinningSetting(const std::string& element) {
  std::istringstream words(element);
  std::string first, second;
  if (!(words >> first)) return;
  words >> second;
  static const char* const kMethods[] = {"prednobin", "predkmeans",
                                         "predcenters", "predboundaries"};
  for (int method = 0; method < 4; ++method) {
    if (strcasecmp(first.c_str(), kMethods[method]) != 0) continue;
    iWhichBinOption = method;
    if (method == 2) sBinCenters = second;
    if (method == 3) sBinBoundaries = second;
    return;
  }
}
