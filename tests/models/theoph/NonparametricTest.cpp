// The nonparametric step after the Lindstrom-Bates fit of theoph, run through
// the model's executable: its two result files, the fixed-point check of the
// estimate, a likelihood at least the parametric one, and identical reruns.
#include <cmath>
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

}  // namespace
