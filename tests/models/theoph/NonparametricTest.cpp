// The nonparametric step after the Lindstrom-Bates fit of theoph, run through
// the model's executable: its two result files, the fixed-point check of the
// estimate, a likelihood at least the parametric one, and identical reruns.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/EngineFitOutput.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The number after the last occurrence of key (nan when missing).
double LastValue(const std::string& text, const std::string& key, int skip = 0) {
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return NAN;
  std::istringstream s(text.substr(at + key.size()));
  double v = NAN;
  for (int i = 0; i <= skip; ++i) s >> v;
  return v;
}

std::vector<std::vector<double>> Rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::vector<double> row;
    double v;
    while (l >> v) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

TEST(NonparametricTheoph, StepAfterLindstromBatesFit) {
  datatest::TempDir dir, again;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 200 /xnp 3");
  ASSERT_EQ(run.status, 0) << run.err << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  const EngineFit fit = ParseEngineFit(run.out, "best FOCELogLike, ELS=");
  ASSERT_TRUE(fit.found);

  // The estimate is a fixed point of EM: each weight equals the subjects'
  // average posterior probability of its point.
  const double discrepancy = LastValue(run.out, "max EM discrepancy=", 1);
  EXPECT_LT(discrepancy, 1e-6);
  const double llnp = LastValue(run.out, "LLnp=");
  ASSERT_TRUE(std::isfinite(llnp));
  EXPECT_GE(llnp, -fit.minusll);

  const std::string support = ReadAll(dir.Path("nparsupport.asc"));
  const std::vector<std::vector<double>> points = Rows(support);
  ASSERT_FALSE(points.empty());
  double total = 0;
  for (const auto& p : points) {
    ASSERT_EQ(p.size(), 3u);  // probability, two etas
    total += p[0];
  }
  EXPECT_NEAR(total, 1.0, 1e-3);  // omitted points hold < 0.001 together
  const std::vector<std::vector<double>> means = Rows(ReadAll(dir.Path("etameansnp.asc")));
  ASSERT_EQ(means.size(), 12u);
  for (const auto& m : means) EXPECT_EQ(m.size(), 2u);

  const ExeRun rerun = RunModelExe(again, "/m 3 /n 200 /xnp 3");
  ASSERT_EQ(rerun.status, 0);
  EXPECT_EQ(ReadAll(again.Path("nparsupport.asc")), support);
  EXPECT_EQ(ReadAll(again.Path("etameansnp.asc")), ReadAll(dir.Path("etameansnp.asc")));
}

// The engines that copy their random effects out and then run the
// nonparametric step print its runtime line once.
TEST(NonparametricTheoph, RuntimeLinePrintedOnceAfterEachEngine) {
  const char* const kRuns[] = {"/m 1 /n 2 /xisample 60 /xmcpem 0 /xnp 2", "/m 2 /n 5 /xnp 2",
                               "/m 5 /n 5 /xnp 2", "/m 7 /n 20 /xnp 2"};
  const std::string key = " Nonparametric engine runtime =";
  for (const char* args : kRuns) {
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, args);
    ASSERT_EQ(run.status, 0) << args << run.err;
    const std::size_t at = run.out.find(key);
    EXPECT_NE(at, std::string::npos) << args;
    EXPECT_EQ(at, run.out.rfind(key)) << args;
  }
}

// One estimate only: the prices are sorted once, no pass starts.
TEST(NonparametricTheoph, OneMajorIterationMakesNoPass) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 4 /n 0 /xnp 1");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("ipass increment to"), run.out.rfind("ipass increment to"));
  EXPECT_NE(run.out.find("ipass increment to            2"), std::string::npos);
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  EXPECT_EQ(log.find("STARTING NONPARAMETRIC ITERATION"), std::string::npos);
  EXPECT_LT(LastValue(run.out, "max EM discrepancy=", 1), 1e-6);
  EXPECT_FALSE(ReadAll(dir.Path("nparsupport.asc")).empty());
}

// The engine log reports every estimate's objective as -LL, the initial
// estimate's too: each "Nonparametric objective=" line is minus the "LLnp="
// of the same estimate on the console.
TEST(NonparametricTheoph, LogObjectivesAreMinusTheLogLikelihoods) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 4 /n 0 /xnp 3");
  ASSERT_EQ(run.status, 0) << run.err;
  auto after = [](const std::string& text, const std::string& key) {
    std::vector<double> values;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
      values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
    return values;
  };
  const std::vector<double> ll = after(run.out, "LLnp=");
  const std::vector<double> logged =
      after(ReadAll(dir.Path("tarvex7engine.log")), "Nonparametric objective=");
  ASSERT_EQ(ll.size(), 3u);  // the initial estimate and two passes
  ASSERT_EQ(logged.size(), ll.size());
  for (size_t k = 0; k < ll.size(); ++k) EXPECT_NEAR(logged[k], -ll[k], 1e-4) << k;
}

// Beyond the optimiser's 1000 subjects the step is skipped with a warning
// and the parametric fit ends normally with its results.
TEST(NonparametricTheoph, TooManySubjectsKeepsTheParametricResults) {
  datatest::TempDir dir;
  std::ifstream in(ModelFile("data.csv"));
  std::vector<std::string> rows;
  std::ofstream out(dir.Path("many.csv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#')
      out << line << "\n";
    else
      rows.push_back(line);
  }
  for (int copy = 0; copy < 84; ++copy)  // 12 subjects each: 1008
    for (const std::string& r : rows) {
      const std::size_t comma = r.find(',');
      out << std::stoi(r.substr(0, comma)) + 100 * copy << r.substr(comma) << "\n";
    }
  out.close();
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE
                              "' /m 4 /n 0 /xnp 1 '" + ModelFile("cols.txt") +
                              "' many.csv out.txt >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const std::string console = ReadAll(dir.Path("stdout.txt"));
  EXPECT_NE(console.find("nonparametric step skipped"), std::string::npos);
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find("nonparametric step skipped"),
            std::string::npos);
  EXPECT_NE(console.find("best FO -LL, ELS="), std::string::npos);
  EXPECT_FALSE(ReadAll(dir.Path("out.txt")).empty());
  EXPECT_TRUE(ReadAll(dir.Path("nparsupport.asc")).empty());
}

}  // namespace
