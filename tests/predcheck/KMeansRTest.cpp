// k-means binning against R's kmeans(algorithm = "Lloyd") (fixtures/
// reference.R -> kmeans.txt): for simulated profiles through the whole
// binning run, whose start centres must be the mean times at each ordinal
// position up to the most frequent profile length; and for points on which
// the steps creep until the limit of 100 ends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/predcheck/PredCheckTestSupport.h"

namespace {

using predcheck_test::BinningRun;
using predcheck_test::FixtureNumbers;
using predcheck_test::TestSubject;

struct KMeansCase {
  std::string name;
  std::vector<std::vector<double>> subjects;  // profile cases
  std::vector<double> x;                      // direct cases
  std::vector<double> start, centers, cluster;
};

std::vector<KMeansCase> ReadCases() {
  std::ifstream in = predcheck_test::OpenFixture("kmeans.txt");
  std::vector<KMeansCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string word = line.substr(0, line.find(' '));
    if (word == "case") {
      cases.push_back({});
      cases.back().name = line.substr(5);
      continue;
    }
    if (cases.empty()) continue;
    KMeansCase& c = cases.back();
    const std::vector<double> v = FixtureNumbers(line);
    if (word == "subject") c.subjects.push_back(v);
    if (word == "x") c.x = v;
    if (word == "start") c.start = v;
    if (word == "centers") c.centers = v;
    if (word == "cluster") c.cluster = v;
  }
  return cases;
}

void ExpectAsR(const KMeansCase& c, const BinSet& b) {
  ASSERT_EQ(b.centres.size(), c.centers.size()) << c.name;
  for (size_t j = 0; j < c.centers.size(); ++j)
    EXPECT_NEAR(b.centres[j], c.centers[j], 1e-12 * std::fabs(c.centers[j]))
        << c.name << " centre " << j;
  ASSERT_EQ(b.binIndices.size(), c.cluster.size()) << c.name;
  for (size_t i = 0; i < c.cluster.size(); ++i)
    EXPECT_EQ(b.binIndices[i] + 1, c.cluster[i]) << c.name << " point " << i;
}

TEST(KMeansR, CreepingStepsEndAfterAHundredMoves) {
  int n = 0;
  for (const KMeansCase& c : ReadCases()) {
    if (c.x.empty()) continue;
    ++n;
    ExpectAsR(c, BinKMeans(c.x, c.start));
  }
  EXPECT_EQ(n, 1);
}

class KMeansProfilesR : public BinningRun {};

TEST_F(KMeansProfilesR, BinningRunOfProfilesGivesRsBins) {
  int n = 0;
  for (const KMeansCase& c : ReadCases()) {
    if (c.subjects.empty()) continue;
    ++n;
    std::vector<TestSubject> subjects;
    std::vector<double> x;
    for (const std::vector<double>& times : c.subjects) {
      subjects.push_back({});
      subjects.back().times = times;
      x.insert(x.end(), times.begin(), times.end());
    }
    Use(subjects);
    const BinSet b = Bin();
    ASSERT_EQ(collector.xValues.size(), x.size()) << c.name;
    for (size_t i = 0; i < x.size(); ++i)
      EXPECT_NEAR(collector.xValues[i], x[i], 1e-12 * x[i]) << c.name;
    EXPECT_EQ(collector.subjectCount, static_cast<int>(c.subjects.size()));
    // The start centres: the means by ordinal position.
    ASSERT_GE(collector.sumXByPosition.size(), c.start.size());
    for (size_t j = 0; j < c.start.size(); ++j)
      EXPECT_NEAR(collector.sumXByPosition[j], c.start[j], 1e-12 * c.start[j])
          << c.name << " start " << j;
    EXPECT_EQ(KMeansStartCount(collector), static_cast<int>(c.start.size()));
    ExpectAsR(c, b);
    // Bounds: from 0 (all times are positive) to the largest time, the
    // midpoints between.
    ASSERT_EQ(b.lowerBounds.size(), b.centres.size());
    EXPECT_EQ(b.lowerBounds.front(), 0.0);
    EXPECT_EQ(b.upperBounds.back(),
              *std::max_element(collector.xValues.begin(),
                                collector.xValues.end()));
    for (size_t j = 0; j + 1 < b.centres.size(); ++j) {
      EXPECT_EQ(b.upperBounds[j], (b.centres[j] + b.centres[j + 1]) * 0.5);
      EXPECT_EQ(b.lowerBounds[j + 1], b.upperBounds[j]);
    }
  }
  EXPECT_EQ(n, 3);
}

}  // namespace
