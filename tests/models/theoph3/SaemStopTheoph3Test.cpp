// A stop request of stop.txt ends the stochastic approximation EM engine in
// its start-up as it ends the other methods: with the file there from the
// start, a run of 3000 iterations runs no iteration and no final pass (no
// record of per-iteration thetas, no progress block), reports its initial
// estimates with return code 6 and their likelihood not computed, and says
// where it was stopped.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/models/SaemRunSupport.h"

using namespace refmodel;

namespace {

TEST(SaemStopTheoph3, StopFileEndsTheStartUpAndRunsNoIteration) {
  datatest::TempDir dir;
  std::ofstream(dir.Path("stop.txt")) << "\n";
  const SaemRunResult r = RunSaem(dir, "/m 8 /n 3000");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(LineCount(dir, "fort.98"), 0);
  EXPECT_EQ(r.returnCode, 6);
  EXPECT_NE(r.run.err.find("stopped on request (stop.txt) during the start-up"),
            std::string::npos)
      << r.run.err;
  EXPECT_NE(r.run.out.find("Requested early stop"), std::string::npos);
  EXPECT_EQ(r.run.out.find("SAEM iteration"), std::string::npos);
  EXPECT_EQ(r.run.out.find("start of the iterations -LL="), std::string::npos);
  EXPECT_EQ(r.run.out.find("computing log likelihood"), std::string::npos);
  EXPECT_EQ(ReadAll(dir.Path("progress.txt")).find("(Iteration"), std::string::npos);
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  EXPECT_NE(log.find("stop.txt found in the start-up"), std::string::npos) << log;
  EXPECT_NE(ReadAll(dir.Path("out.txt")).find("LogLikelihood = (not computed"),
            std::string::npos);
}

// The fixed effects of each "(Iteration = k" block of progress.txt, by name.
std::vector<std::map<std::string, double>> ProgressBlocks(const std::string& text,
                                                          std::vector<int>* numbers,
                                                          std::vector<double>* lls) {
  std::vector<std::map<std::string, double>> blocks;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("(Iteration = ", 0) == 0) {
      numbers->push_back(std::stoi(line.substr(13)));
      blocks.emplace_back();
    } else if (!blocks.empty() && line.rfind("\t(", 0) == 0) {
      const std::size_t eq = line.find(" = ");
      if (eq == std::string::npos) continue;
      const std::string name = line.substr(2, eq - 2);
      const double value = std::stod(line.substr(eq + 3));
      if (name == "LL") lls->push_back(value);
      else blocks.back()[name] = value;
    }
  }
  return blocks;
}

// SAEM's progress: a numbered block per iteration, its LL a finite
// complete-data log-likelihood, its fixed effects the averages so far, so
// that the last block holds the report's estimates; and a numbered console
// line at the start of each iteration.
TEST(SaemStopTheoph3, ProgressNumbersEveryIterationWithTheAveragedEstimates) {
  datatest::TempDir dir;
  const SaemRunResult r = RunSaem(dir, "/m 8 /n 3");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  std::vector<int> numbers;
  std::vector<double> lls;
  const auto blocks = ProgressBlocks(ReadAll(dir.Path("progress.txt")), &numbers, &lls);
  ASSERT_EQ(numbers, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(lls.size(), 3u);
  for (double ll : lls) EXPECT_TRUE(std::isfinite(ll)) << ll;
  for (int k = 1; k <= 3; ++k)
    EXPECT_NE(r.run.out.find("SAEM iteration           " + std::to_string(k) +
                             "  of           3"),
              std::string::npos)
        << k;
  // The report's thetas: "\ttheta[i] = value \t# name ...".
  const std::string report = ReadAll(dir.Path("out.txt"));
  int compared = 0;
  for (const auto& [name, value] : blocks.back()) {
    const std::size_t at = report.find("# " + name);
    ASSERT_NE(at, std::string::npos) << name;
    const std::size_t eq = report.rfind(" = ", at);
    const double reported = std::stod(report.substr(eq + 3));
    EXPECT_NEAR(value, reported, 1e-5 * std::fabs(reported)) << name;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
