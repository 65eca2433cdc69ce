// The four ways of grouping the x values of the collected observations into
// bins, and the removal of bins without observations.
#include <algorithm>
#include <cmath>

#include "driver/ListOptionValues.h"
#include "driver/ModelException.h"
#include "driver/Utilities.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"

namespace {

// Ascending by the stable merge sort, which stays in bounds whatever the
// values (a not-a-number among them included).
void SortAscending(std::vector<double>& v) {
  MergeSortDoubles(v.data(), 0, static_cast<int>(v.size()));
}

void SortUnique(std::vector<double>& v) {
  SortAscending(v);
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Position of the centre nearest to x in the ascending list c (not empty),
// the lowest position among equally near centres: the same choice as a scan
// of every centre that keeps the first strictly nearer one, found by
// bisection (distances fall towards x and rise after it, also as rounded).
int NearestCentreLowerOnTie(const std::vector<double>& c, double x) {
  const int k = static_cast<int>(c.size());
  const int pos =
      static_cast<int>(std::lower_bound(c.begin(), c.end(), x) - c.begin());
  int j;
  if (pos == 0)
    j = 0;
  else if (pos == k)
    j = k - 1;
  else
    j = std::fabs(c[pos] - x) < std::fabs(x - c[pos - 1]) ? pos : pos - 1;
  const double best = std::fabs(x - c[j]);
  while (j > 0 && std::fabs(x - c[j - 1]) == best) --j;
  return j;
}

// Moves every centre to the mean of the x values assigned to it, drops the
// centres without any and renumbers the assignments to match. Returns false
// when no centre is left.
bool MoveCentresToMeans(const std::vector<double>& x, std::vector<int>& index,
                        std::vector<double>& centres) {
  const size_t k = centres.size();
  std::vector<double> sum(k, 0.0);
  std::vector<int> count(k, 0);
  for (size_t i = 0; i < x.size(); ++i) {
    sum[index[i]] += x[i];
    ++count[index[i]];
  }
  std::vector<int> renumber(k, -1);
  std::vector<double> moved;
  for (size_t j = 0; j < k; ++j) {
    if (count[j] == 0) continue;
    renumber[j] = static_cast<int>(moved.size());
    moved.push_back(sum[j] / count[j]);
  }
  for (int& b : index) b = renumber[b];
  centres.swap(moved);
  return !centres.empty();
}

// Bounds of ascending centres: the outer ones as given, the midpoint of
// every pair of neighbours for both bins of the pair.
void MidpointBounds(BinSet& b, double lowest, double highest) {
  const size_t k = b.centres.size();
  b.lowerBounds.assign(k, 0.0);
  b.upperBounds.assign(k, 0.0);
  if (k == 0) return;
  b.lowerBounds[0] = lowest;
  b.upperBounds[k - 1] = highest;
  for (size_t j = 0; j + 1 < k; ++j) {
    const double mid = (b.centres[j] + b.centres[j + 1]) * 0.5;
    b.upperBounds[j] = mid;
    b.lowerBounds[j + 1] = mid;
  }
}

}  // namespace

BinSet BinDistinctValues(const std::vector<double>& x) {
  BinSet b;
  b.centres = x;
  SortUnique(b.centres);
  b.lowerBounds = b.centres;
  b.upperBounds = b.centres;
  const int n = static_cast<int>(b.centres.size());
  b.binIndices.reserve(x.size());
  for (double v : x) {
    int pos = 0;  // a NaN x is found nowhere; it stays in bin 0
    BinSearchDoubles(v, b.centres.data(), 0, n, pos);
    b.binIndices.push_back(pos);
  }
  return b;
}

int KMeansStartCount(const CGetBinDataCollector& c) {
  int k = 0, best = 0;
  for (size_t i = 0; i < c.profileLengths.size(); ++i) {
    if (c.profileLengthCounts[i] > best) {
      best = c.profileLengthCounts[i];
      k = c.profileLengths[i];
    }
  }
  return k;
}

BinSet BinKMeans(const std::vector<double>& x,
                 std::vector<double> centres) {
  constexpr int kMaxMoves = 100;
  BinSet b;
  b.binIndices.assign(x.size(), 0);
  double xmin = 0.0, xmax = 0.0;
  for (double v : x) {
    xmin = std::min(xmin, v);
    xmax = std::max(xmax, v);
  }
  for (int moves = 0;;) {
    SortAscending(centres);
    if (x.empty() || centres.empty()) break;
    bool changed = false;
    for (size_t i = 0; i < x.size(); ++i) {
      const int j = NearestCentreLowerOnTie(centres, x[i]);
      if (j != b.binIndices[i]) changed = true;
      b.binIndices[i] = j;
    }
    if (!changed) break;
    if (!MoveCentresToMeans(x, b.binIndices, centres)) break;
    if (++moves == kMaxMoves) break;
  }
  b.centres = centres;
  MidpointBounds(b, xmin, xmax);
  return b;
}

BinSet BinGivenCentres(const std::vector<double>& x,
                       std::vector<double> centres) {
  BinSet b;
  SortUnique(centres);
  b.centres = centres;
  MidpointBounds(b, 0.0, 0.0);
  const int k = static_cast<int>(centres.size());
  if (k == 0) return b;
  b.binIndices.reserve(x.size());
  for (double v : x) {
    int j;
    if (v < centres[0]) {
      j = 0;
      if (v < b.lowerBounds[0]) b.lowerBounds[0] = v;
    } else if (v >= centres[k - 1]) {
      j = k - 1;
      if (v > b.upperBounds[k - 1]) b.upperBounds[k - 1] = v;
    } else {
      // centres[j] <= v < centres[j + 1]
      j = static_cast<int>(std::upper_bound(centres.begin(), centres.end(), v) -
                           centres.begin()) -
          1;
      if (centres[j + 1] - v <= v - centres[j]) ++j;
    }
    b.binIndices.push_back(j);
  }
  RemoveEmptyBins(b);
  return b;
}

BinSet BinGivenBoundaries(const std::vector<double>& x,
                          std::vector<double> boundaries) {
  BinSet b;
  SortUnique(boundaries);
  const size_t m = boundaries.size();
  b.centres.assign(m + 1, 0.0);
  b.lowerBounds.assign(m + 1, 0.0);
  b.upperBounds.assign(m + 1, 0.0);
  for (size_t i = 0; i < m; ++i) {
    b.upperBounds[i] = boundaries[i];
    b.lowerBounds[i + 1] = boundaries[i];
  }
  std::vector<double> sum(m + 1, 0.0);
  std::vector<int> count(m + 1, 0);
  b.binIndices.reserve(x.size());
  for (double v : x) {
    if (v < b.lowerBounds[0]) b.lowerBounds[0] = v;
    if (v > b.upperBounds[m]) b.upperBounds[m] = v;
    const int j = static_cast<int>(
        std::upper_bound(boundaries.begin(), boundaries.end(), v) -
        boundaries.begin());
    b.binIndices.push_back(j);
    sum[j] += v;
    ++count[j];
  }
  for (size_t j = m + 1; j-- > 0;)
    if (count[j] > 0) b.centres[j] = sum[j] / count[j];
  RemoveEmptyBins(b);
  return b;
}

void RemoveEmptyBins(BinSet& b) {
  std::vector<int> count(b.centres.size(), 0);
  for (int j : b.binIndices)
    if (j >= 0 && j < static_cast<int>(count.size())) ++count[j];
  for (size_t j = b.centres.size(); j-- > 0;) {
    if (count[j] > 0) continue;
    b.centres.erase(b.centres.begin() + j);
    b.lowerBounds.erase(b.lowerBounds.begin() + j);
    b.upperBounds.erase(b.upperBounds.begin() + j);
    for (int& i : b.binIndices)
      if (i > static_cast<int>(j)) --i;
  }
}

std::vector<double> ReadBinNumberList(const char* option, const std::string& text) {
  const ListRead<double> read = ReadBinNumbers(option, text);
  if (!read.problem.empty()) ThrowModelException(read.problem);
  return read.items;
}

BinSet BinObservations(const CGetBinDataCollector& c, int method,
                       const std::string& centres,
                       const std::string& boundaries) {
  switch (method) {
    case 1: {
      const size_t k = std::min(static_cast<size_t>(KMeansStartCount(c)),
                                c.sumXByPosition.size());
      return BinKMeans(c.xValues, std::vector<double>(
                                      c.sumXByPosition.begin(),
                                      c.sumXByPosition.begin() + k));
    }
    case 2:
      return BinGivenCentres(c.xValues, ReadBinNumberList("/predcenters", centres));
    case 3:
      return BinGivenBoundaries(c.xValues, ReadBinNumberList("/predboundaries", boundaries));
    default:
      return BinDistinctValues(c.xValues);
  }
}
