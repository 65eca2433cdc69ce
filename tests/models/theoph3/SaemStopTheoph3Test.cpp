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

// The sum of the "LL" column of the dump's LLTable (NaN where it holds NA).
double LLTableSum(const std::string& dump) {
  const std::string key = "\"LL\" = c(";
  const std::size_t at = dump.find(key);
  if (at == std::string::npos) return NAN;
  std::istringstream in(dump.substr(at + key.size(), dump.find(')', at) - at - key.size()));
  double sum = 0;
  std::string value;
  while (std::getline(in, value, ',')) sum += value.find("NA") == std::string::npos
                                                  ? std::stod(value) : NAN;
  return sum;
}

// A stop.txt made once progress.txt holds the first iteration lands in a
// later one, K: SAEM's notice and its console name K (they said iteration 0:
// SAEM counts its iterations apart from the other engines' counter), the
// iterations completed are the K - 1 blocks of progress.txt, and the final
// pass, left to finish, gives one likelihood: the report's LogLikelihood is
// the sum of the dump's LLTable.
TEST(SaemStopTheoph3, AStopAfterAnIterationNamesItAndReportsOneLikelihood) {
  datatest::TempDir dir;
  const std::string command =
      "'" TARVEX_MODEL_EXE "' /m 8 /n 3000 '" TARVEX_MODEL_DIR "/cols.txt' '" TARVEX_MODEL_DIR
      "/data.csv' out.txt & pid=$!\n"
      "until grep -q '^(Iteration = 1' progress.txt 2>/dev/null; do\n"
      "  kill -0 $pid 2>/dev/null || break; sleep 0.05\n"
      "done\n"
      "touch stop.txt; wait $pid";
  const childprocess::Outcome o = childprocess::RunShell(dir.path(), command);
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<int> numbers;
  std::vector<double> lls;
  ProgressBlocks(ReadAll(dir.Path("progress.txt")), &numbers, &lls);
  ASSERT_FALSE(numbers.empty());
  const std::string k = std::to_string(numbers.size() + 1);
  EXPECT_NE(o.out.find("Stop request seen in iteration " + k + ":"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("SAEM stops in iteration " + k + " of 3000"), std::string::npos) << o.out;
  const std::string report = ReadAll(dir.Path("out.txt"));
  EXPECT_NE(report.find("ReturnCode = 6"), std::string::npos) << report;
  const double ll = NumberAfter(report, "LogLikelihood =");
  const double table = LLTableSum(ReadAll(dir.Path("dmp.txt")));
  ASSERT_TRUE(std::isfinite(ll) && std::isfinite(table)) << report;
  EXPECT_NEAR(ll, table, 1e-6 * std::fabs(ll));
}

}  // namespace
