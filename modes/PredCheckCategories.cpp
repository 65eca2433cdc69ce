/*
 * Sorts the simulated values of a stratum into numbered categories and words a label for each. The
 * boundary text becomes a sorted set, one pass over the simulated values assigns categories and
 * collects their integer parts, and the labels are built from those. The simulated values and
 * yCatBoundaries must therefore be in place before the calculation is called.
 */
#include "modes/PredCheckCategories.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "driver/ListOptionValues.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "modes/BinDataCollector.h"
#include "modes/PredCheckStats.h"

namespace {

std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The integer part of a value as a label writes it (-0 as 0).
std::string Integer(double v) {
  // The largest double takes 309 digits in this format, so the buffer holds any finite value.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", v + 0.0);
  return buf;
}

// Needs at least one boundary. With boundaries 2 and 4, category 1 holding 2 and 3 reads
// "2<=NAME<=3"; left empty it reads "2<=NAME<4".
std::string Label(const std::set<double>& integers,
                  const std::vector<double>& b, size_t c,
                  const std::string& name) {
  if (integers.size() > 1)
    return Integer(*integers.begin()) + "<=" + name +
           "<=" + Integer(*integers.rbegin());
  if (integers.size() == 1) return name + "=" + Integer(*integers.begin());
  if (c == b.size()) return name + ">=" + Number(b.back());
  if (c == 0) return name + "<" + Number(b[0]);
  return Number(b[c - 1]) + "<=" + name + "<" + Number(b[c]);
}

}  // namespace

std::set<double> ReadCategoryBoundaries(const std::string& text) {
  const ListRead<std::vector<double>> read = ReadCategoryLists("/ycat", text + ";");
  if (!read.problem.empty()) ThrowModelException(read.problem);
  std::set<double> out;
  for (const std::vector<double>& element : read.items) out.insert(element.begin(), element.end());
  return out;
}

void CalculateYCategoriesForOrdinalData(
    const CGetBinDataCollector& collector,
    std::map<double, int>& valueToCategory,
    std::map<int, std::string>& categoryLabels) {
  valueToCategory.clear();
  categoryLabels.clear();
  const std::set<double> boundarySet = ReadCategoryBoundaries(yCatBoundaries);
  const std::vector<double> b(boundarySet.begin(), boundarySet.end());
  const std::string& name = collector.obsName;

  std::set<double> distinct;
  std::vector<std::set<double>> integers(b.size() + 1);
  for (double v : daPredCheckPredObsAllReps) {
    // Not-a-number is tested first, since it would break the ordering of the set; repeats are
    // handled once.
    if (std::isnan(v) || !distinct.insert(v).second) continue;
    if (b.empty()) continue;
    // Counts the boundaries not above v: with 1 and 3, the value 0.5 gives 0, 1 gives 1 and 3
    // gives 2.
    const size_t c = std::upper_bound(b.begin(), b.end(), v) - b.begin();
    valueToCategory[v] = static_cast<int>(c);
    integers[c].insert(std::trunc(v));
  }
  if (b.empty()) {
    int c = 0;
    for (double v : distinct) {  // ascending
      valueToCategory[v] = c;
      categoryLabels[c] = name + "=" + Number(v);
      ++c;
    }
    return;
  }
  // Runs over empty categories too, so there is one label more than there are boundaries.
  for (size_t c = 0; c <= b.size(); ++c)
    categoryLabels[static_cast<int>(c)] = Label(integers[c], b, c, name);
}
