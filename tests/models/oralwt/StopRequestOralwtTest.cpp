// Method 3 stopped on request after a finished iteration, on oralwt: under
// its combined error model the total of an eta pass (the value a stopped
// fit's points were judged by) lies about 1.2 to 1.8 above the
// Lindstrom-Bates objective at the same point and etas. The report must give
// the latter, the sum of the subjects' terms that LLbysub.dat and the dump's
// LLTable list; it gave the pass's total (168.40 against 166.60 when stopped
// in the second iteration).
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/models/StoppedRunSupport.h"

using namespace refmodel;

namespace {

TEST(StopRequestOralwt, AStoppedFoceReportsTheSumOfItsSubjectsTerms) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  for (int iteration : {2, 4}) {
    SCOPED_TRACE(iteration);
    const StoppedRun r = RunWithStop({"/m", "3", "/n", "50"}, engine7foce, 50, 1, iteration);
    const std::string& out = r.run.run.out;
    EXPECT_EQ(r.exitcode, 6) << out;
    EXPECT_NE(out.find("Stop request seen in iteration " + std::to_string(iteration)),
              std::string::npos)
        << out;
    const double ll = NumberAfter(out, "RESULT final LL ");
    const double table = NumberAfter(out, "RESULT subject -LL sum ");
    const int subjects = r.llbysubcount;
    const double file = r.llbysubsum;
    ASSERT_TRUE(std::isfinite(ll) && std::isfinite(table)) << out;
    ASSERT_EQ(subjects, 60);
    EXPECT_NEAR(ll, -table, 1e-9 * std::fabs(ll));
    // Six decimals a subject.
    EXPECT_NEAR(ll, -file, subjects * 5e-7);
  }
}

// Each subject's eta standard deviations in bluptable.dat, by (subject, eta).
std::map<std::pair<int, int>, double> EtaDeviations(const std::string& table) {
  std::map<std::pair<int, int>, double> sd;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    int id = 0, k = 0;
    double eta = 0, se = 0;
    if (row >> id >> k >> eta >> se) sd[{id, k}] = se;
  }
  return sd;
}

// Packed vector of the "i value" records after the last "best FOCELogLike".
std::vector<double> ReportedPacked(const std::string& out) {
  std::vector<double> packed;
  const std::size_t at = out.rfind("best FOCELogLike, ELS=");
  if (at == std::string::npos) return packed;
  std::istringstream in(out.substr(at + 22));
  double value = 0, els = 0, x = 0;
  int index = 0;
  in >> value >> els;
  while (in >> index >> x && index == static_cast<int>(packed.size()) + 1) packed.push_back(x);
  return packed;
}

// A stopped fit's point settled after the stop keeps the etas' standard
// deviations of its settling instead of a final eta pass: they are those
// that an evaluation of the same point (/n 0, its etas settled afresh and
// the final pass run) gives, to the modes' precision.
TEST(StopRequestOralwt, AStoppedFoceGivesTheEtaDeviationsOfItsPoint) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  const StoppedRun stopped = RunWithStop({"/m", "3", "/n", "50"}, engine7foce, 50, 1, 2);
  ASSERT_EQ(stopped.exitcode, 6) << stopped.run.run.out;
  const std::vector<double> packed = ReportedPacked(stopped.run.run.out);
  ASSERT_EQ(packed.size(), 10u) << stopped.run.run.out;
  ChildRun() = ChildEngineRun{packed, 0, 0, 1, engine7foce};
  datatest::TempDir dir;
  const EngineRunResult at = EngineInAChild(dir, {"/m", "3", "/n", "0"});
  const auto got = EtaDeviations(stopped.bluptable);
  const auto want = EtaDeviations(ReadAll(dir.Path("bluptable.dat")));
  ASSERT_EQ(got.size(), 180u) << stopped.bluptable;
  ASSERT_EQ(want.size(), got.size()) << at.run.out;
  for (const auto& [key, sd] : want) {
    ASSERT_TRUE(got.count(key));
    EXPECT_GT(sd, 0.0);
    EXPECT_NEAR(got.at(key), sd, 1e-4 * sd) << key.first << " " << key.second;
  }
}

}  // namespace
