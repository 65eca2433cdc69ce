// The simulation table of the simulation mode on cbpp: the observed variable
// incidence, a binomial count, named as a bare name gets a simulated count on
// every row, beside the data's value (obs_incidence) and the model's mean E
// of the row.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

double Num(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Each simulated incidence is a whole number from 0 to the row's size, and
// their sum lies within 4.5 standard deviations of the sum of the means E,
// each count binomial with variance E (1 - E/size).
TEST(SimTableCbpp, SimulatedCountsOnEveryRow) {
  const DataFolder data("simtbl(file = \"sim.csv\", obs(incidence), incidence, E, size)\n");
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/simn 1", data.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> rows = CsvFileRows(dir.Path("sim.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].back(), "size");
  rows.erase(rows.begin());
  ASSERT_EQ(rows.size(), 56u);  // one row per observation
  double deviation = 0, variance = 0;
  for (const auto& f : rows) {
    ASSERT_EQ(f.size(), 11u);
    const double k = Num(f[8]), mean = Num(f[9]), size = Num(f[10]);
    ASSERT_FALSE(f[8].empty());
    EXPECT_TRUE(k == std::floor(k) && k >= 0 && k <= size) << f[8] << " of " << size;
    deviation += k - mean;
    variance += mean * (1 - mean / size);
  }
  EXPECT_NEAR(deviation, 0, 4.5 * std::sqrt(variance));
}

}  // namespace
