// The grades a predictive check of the model ordinal simulates, against R's
// simulation of the same model at the model's initial estimates: per dose
// group and grade, the mean over 400 replicates of the fraction of the
// group's observations with that grade, and its spread over the replicates,
// which the random effect that a subject's six grades share widens beyond the
// binomial spread: for grades 0 and 3 by about half again (a random effect
// drawn per grade would give at most 0.74 of the spread there).
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

TEST(PredCheckOrdinal, GradeFrequenciesMatchRsSimulation) {
  const int replicates = 400;
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/predn " + std::to_string(replicates) +
                                          " /predname \"SEV;\"");
  ASSERT_EQ(run.status, 0) << run.err;
  // The dose group of every subject, from the data set.
  std::map<std::string, double> dose;
  for (const auto& f : CsvFileRows(ModelFile("data.csv")))
    if (f.size() == 5 && f[0][0] != '#') dose[f[0]] = std::strtod(f[2].c_str(), nullptr);
  // counts[dose][replicate][grade], and each group's observations.
  std::map<double, std::vector<std::vector<double>>> counts;
  std::map<double, double> perGroup;
  const auto rows = CsvFileRows(dir.Path("dat2.txt"));
  ASSERT_EQ(rows.size(), 1u + 480u * replicates);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const auto& f = rows[k];
    ASSERT_EQ(f[13], "SEV");
    const double d = dose.at(f[7]), grade = std::strtod(f[9].c_str(), nullptr);
    const int r = std::atoi(f[14].c_str());
    ASSERT_TRUE(grade == 0 || grade == 1 || grade == 2 || grade == 3) << f[9];
    auto& c = counts[d];
    if (c.empty()) c.assign(replicates, std::vector<double>(4, 0));
    ++c[r][static_cast<int>(grade)];
    if (r == 0) ++perGroup[d];
  }
  ASSERT_EQ(counts.size(), ref["sim_doses"].size());
  const double rReplicates = 4000;
  for (double d : ref["sim_doses"]) {
    const std::string key = std::to_string(static_cast<int>(d));
    const std::vector<double>& rFreq = ref["rsimfreq_" + key];
    const std::vector<double>& rSd = ref["rsimsd_" + key];
    for (int g = 0; g < 4; ++g) {
      double sum = 0, sumSq = 0;
      for (const auto& c : counts[d]) {
        const double f = c[g] / perGroup[d];
        sum += f;
        sumSq += f * f;
      }
      const double mean = sum / replicates;
      const double sd = std::sqrt((sumSq - replicates * mean * mean) / (replicates - 1));
      // 4.5 standard errors of the difference of two independent means; the
      // spread of 400 replicates has a relative standard error of 3.5 %.
      EXPECT_NEAR(mean, rFreq[g], 4.5 * rSd[g] * std::sqrt(1.0 / replicates + 1.0 / rReplicates))
          << "dose " << key << " grade " << g;
      EXPECT_NEAR(sd / rSd[g], 1.0, 0.15) << "dose " << key << " grade " << g;
    }
  }
}

}  // namespace
