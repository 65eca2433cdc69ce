// The predictive check of a count observable by the built executable on
// grouseticks, stratified by YEAR (which changes within a location, so a
// location's observations fall into several strata): the _cat files
// recomputed from "dat2.txt" and "predcheck0_cat.csv" with the categories
// of the boundaries /ycat "2 5;" (a value's category is the number of
// boundaries at or below it; only values the replicates simulated have one),
// their labels, and the observed and simulated fractions per bin.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"
#include "tests/models/RQuantile.h"

using namespace refmodel;

namespace {

using Table = std::vector<std::vector<std::string>>;
using V = std::vector<double>;

double Num(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

int Category(double v) { return (v >= 2) + (v >= 5); }

Table Body(const std::string& path) {
  Table rows = CsvFileRows(path);
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

TEST(PredCheckGrouseticks, CategoryFractionsPerStratumAndBin) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(
      dir, "/predn 30 /predname \"TICKS;\" /pcpi \"5-50-95;\" /ycat \"2 5;\" /pstrat YEAR");
  ASSERT_EQ(run.status, 0) << run.err;
  const Table p0 = Body(dir.Path("predcheck0_cat.csv"));
  const Table p1 = Body(dir.Path("predcheck1_cat.csv"));
  const Table p2 = Body(dir.Path("predcheck2_cat.csv"));
  const Table dat2 = Body(dir.Path("dat2.txt"));
  EXPECT_TRUE(Body(dir.Path("predcheck0.csv")).empty());
  EXPECT_TRUE(Body(dir.Path("predcheck_bql.csv")).empty());
  EXPECT_EQ(p0.size(), 403u);  // every observation in exactly one stratum

  std::set<std::string> strata;
  for (const auto& f : p0) strata.insert(f[0]);
  EXPECT_EQ(strata, (std::set<std::string>{"95", "96", "97"}));
  size_t checked = 0;
  for (const std::string& s : strata) {
    Table obs, sim, one, two;
    for (const auto& f : p0) if (f[0] == s) obs.push_back(f);
    for (const auto& f : dat2) if (f[0] == s) sim.push_back(f);
    for (const auto& f : p1) if (f[0] == s) one.push_back(f);
    for (const auto& f : p2) if (f[0] == s) two.push_back(f);
    const size_t nObs = obs.size();
    ASSERT_EQ(sim.size(), 30 * nObs) << s;
    // The bins of the stratum, from its predcheck1 lines.
    V lo, centre, hi;
    for (const auto& f : one)
      if (centre.empty() || Num(f[4]) != centre.back()) {
        if (std::find(centre.begin(), centre.end(), Num(f[4])) != centre.end()) break;
        lo.push_back(Num(f[3]));
        centre.push_back(Num(f[4]));
        hi.push_back(Num(f[5]));
      }
    auto binOf = [&](double x) {
      for (size_t j = 0; j < hi.size(); ++j)
        if (x >= lo[j] && x <= hi[j]) return j;
      ADD_FAILURE() << "no bin holds " << x;
      return size_t(0);
    };
    std::set<double> simulated;
    std::map<int, std::set<long>> integers;
    for (size_t i = 0; i < sim.size(); ++i) {
      EXPECT_EQ(sim[i][8], obs[i % nObs][8]) << s << " row " << i;
      EXPECT_EQ(sim[i][13], "TICKS");
      simulated.insert(Num(sim[i][9]));
      integers[Category(Num(sim[i][9]))].insert(std::lround(Num(sim[i][9])));
    }
    // Labels: the integer parts of the values in each category.
    std::vector<std::string> labels;
    for (int c = 0; c < 3; ++c) {
      const std::set<long>& in = integers[c];
      ASSERT_FALSE(in.empty()) << s << " category " << c;
      labels.push_back(in.size() == 1 ? "TICKS=" + std::to_string(*in.begin())
                                      : std::to_string(*in.begin()) + "<=TICKS<=" +
                                            std::to_string(*in.rbegin()));
    }
    const size_t nB = centre.size();
    ASSERT_EQ(one.size(), 3 * nB * 3) << s;  // percents x bins x categories
    ASSERT_EQ(two.size(), nB * 3) << s;
    // Per replicate and bin the fraction of each category.
    std::vector<std::vector<V>> fractions(nB, std::vector<V>(3));
    for (size_t r = 0; r < 30; ++r) {
      std::vector<V> counts(nB, V(3, 0));
      V n(nB, 0);
      for (size_t k = 0; k < nObs; ++k) {
        const size_t j = binOf(Num(obs[k][8]));
        ++counts[j][Category(Num(sim[r * nObs + k][9]))];
        ++n[j];
      }
      for (size_t j = 0; j < nB; ++j)
        for (int c = 0; c < 3; ++c)
          if (n[j] > 0) fractions[j][c].push_back(counts[j][c] / n[j]);
    }
    size_t line = 0;
    for (double p : {5.0, 50.0, 95.0})
      for (size_t j = 0; j < nB; ++j)
        for (int c = 0; c < 3; ++c, ++line) {
          const auto& f = one[line];
          EXPECT_EQ(Num(f[4]), centre[j]);
          EXPECT_EQ(f[9], labels[c]);
          EXPECT_NEAR(Num(f[6]), Type6(fractions[j][c], p), 1e-14) << s << " " << line;
          ++checked;
        }
    // Observed fractions; an observed value that no replicate simulated has
    // no category.
    std::vector<V> observedCounts(nB, V(3, 0));
    V n(nB, 0);
    for (const auto& f : obs) {
      const size_t j = binOf(Num(f[8]));
      ++n[j];
      if (simulated.count(Num(f[9]))) ++observedCounts[j][Category(Num(f[9]))];
    }
    line = 0;
    for (size_t j = 0; j < nB; ++j)
      for (int c = 0; c < 3; ++c, ++line) {
        const auto& f = two[line];
        EXPECT_EQ(f[9] + f[10] + f[11], "50%--" + labels[c]);
        EXPECT_NEAR(Num(f[6]), observedCounts[j][c] / n[j], 1e-14) << s << " " << line;
      }
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
