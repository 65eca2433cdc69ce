// The engine's final report after a Lindstrom-Bates fit of theoph: the
// convergence summary in the engine log and "bluptable.dat", checked against
// the estimates the engine printed and recomputed from the table's own etas.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/EngineFitOutput.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The value of the first line of the convergence summary (the last one of
// the log) that holds the label after "i j".
double LogValue(const std::string& log, const std::string& label, int i, int j) {
  const std::size_t summary = log.rfind("Engine Convergence Summary:");
  std::istringstream in(summary == std::string::npos ? std::string() : log.substr(summary));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    double v = 0;
    int a = 0, b = 0;
    std::string rest;
    if (s >> v >> a >> b >> rest && a == i && b == j && line.find(label) != std::string::npos)
      return v;
  }
  ADD_FAILURE() << "no " << label << " " << i << " " << j << " line";
  return NAN;
}

TEST(FinalReportTheoph, LogAndBlupTableAgreeWithTheFit) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 200");
  const EngineFit fit = ParseEngineFit(run.out, "best FOCELogLike, ELS=");
  ASSERT_TRUE(fit.found) << run.err;
  ASSERT_EQ(fit.packed.size(), 6u);
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  for (const char* text : {"Engine Convergence Summary:", "Convergence achieved", " THETA ",
                           " EPS_STD_DEV", " EPS_VARIANCE", " OMEGA", " -LOGLIKE",
                           "ETA SHRINKAGES", "RUNTIMES", "engine runtime (secs) =", "EXITCODE "})
    EXPECT_NE(log.find(text), std::string::npos) << text;

  // Thetas 1-3 are fixed effects, the residual error is theta 4.
  for (int i = 1; i <= 3; ++i)
    EXPECT_NEAR(LogValue(log, " THETA ", i, 1), fit.packed[i - 1], 1e-6 * std::fabs(fit.packed[i - 1]));
  const double sd = LogValue(log, "EPS_STD_DEV", 1, 1);
  EXPECT_NEAR(sd, fit.packed[3], 1e-6 * fit.packed[3]);
  EXPECT_NEAR(LogValue(log, "EPS_VARIANCE", 1, 1), sd * sd, 1e-7 * sd * sd);
  const double om11 = LogValue(log, " OMEGA", 1, 1), om22 = LogValue(log, " OMEGA", 2, 2);
  EXPECT_NEAR(om11, fit.packed[4] * fit.packed[4], 1e-5 * om11);
  EXPECT_NEAR(om22, fit.packed[5] * fit.packed[5], 1e-5 * om22);
  EXPECT_NEAR(LogValue(log, " -LOGLIKE", 1, 1), fit.minusll, 1e-6 * std::fabs(fit.minusll));
  const std::size_t code = log.rfind("EXITCODE ");
  ASSERT_NE(code, std::string::npos);
  EXPECT_EQ(std::stoi(log.substr(code + 9)), fit.exitcode);

  // bluptable.dat: per random effect a heading, one "(2I5,6f16.6)" line per
  // subject, then the summary lines; the shrinkage recomputed from the etas
  // of the table matches the table's own and the log's eta-shrinkage.
  std::istringstream table(ReadAll(dir.Path("bluptable.dat")));
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line, "  ENGINE ID =           3");
  for (int k = 1; k <= 2; ++k) {
    while (std::getline(table, line) && line.rfind(" ##ID", 0) != 0) {
    }
    ASSERT_FALSE(table.eof());
    std::vector<double> etas;
    for (int i = 1; i <= 12; ++i) {
      ASSERT_TRUE(std::getline(table, line));
      ASSERT_EQ(line.size(), 10u + 6 * 16) << line;
      std::istringstream s(line);
      int id = 0, seq = 0;
      double eta = 0, se = 0, omsd = 0, ratio = 0, r2 = 0, shrink = 0;
      ASSERT_TRUE(s >> id >> seq >> eta >> se >> omsd >> ratio >> r2 >> shrink);
      EXPECT_EQ(id, i);
      EXPECT_EQ(seq, k);
      EXPECT_NEAR(omsd, std::fabs(fit.packed[3 + k]), 2e-6);
      EXPECT_NEAR(ratio, se / omsd, 2e-6 + 1e-6 / omsd);
      EXPECT_NEAR(shrink, r2 < 1 ? 1 - std::sqrt(1 - r2) : 1.0, 2e-6);
      etas.push_back(eta);
    }
    double m = 0, q = 0;
    for (double e : etas) m += e / 12;
    for (double e : etas) q += (e - m) * (e - m) / 12;
    const double omega = k == 1 ? om11 : om22;
    const double shrinkSd = 1 - std::sqrt(q) / std::sqrt(omega);
    double mean = 0, stddev = 0, stderrmean = 0, ratio = 0, shrink = 0;
    table >> mean >> line >> stddev >> line >> stderrmean >> line >> ratio >> line >> shrink;
    EXPECT_NEAR(mean, m, 1e-6);
    EXPECT_NEAR(stddev, std::sqrt(q), 1e-6);
    EXPECT_NEAR(stderrmean, std::sqrt(q / 12), 1e-6);
    EXPECT_NEAR(shrink, shrinkSd, 1e-5);
    const std::string key = "eta-shrinkage( " + std::to_string(k) + ") = ";
    const std::size_t at = log.find(key);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(log.substr(at + key.size())), shrinkSd, 1e-5);
  }
}

// Epsilon shrinkage = 1 - sample sd of IWRES; R computes it at the optimum
// of method 3's objective (lb_res_eps_shrink, with its own conditional
// modes). The engine's estimates lie within 0.3 % of that optimum (the
// shrinkages differ by about 2e-4), hence the tolerance. The text report
// carries the same value.
TEST(FinalReportTheoph, EpsilonShrinkageMatchesTheResidualsAtTheOptimum) {
  Reference ref;
  const double expected = ref.One("lb_res_eps_shrink");
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 200");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  const std::string key = "  Epsilon shrinkage for CEps = ";
  const std::size_t at = log.find(key);
  ASSERT_NE(at, std::string::npos);
  const double logged = std::stod(log.substr(at + key.size()));
  EXPECT_NEAR(logged, expected, 1e-3);
  const std::string report = ReadAll(dir.Path("out.txt"));
  const std::size_t r = report.find("EpsShrinkage =");
  ASSERT_NE(r, std::string::npos);
  EXPECT_NEAR(std::stod(report.substr(r + 14)), logged, 1e-5);
  EXPECT_EQ(log.find("Warning: only the epsilon shrinkage"), std::string::npos);
  // The log-parameters are dimensionless (the model gives them the unit
  // "0"): their lines end with the name; the observation keeps its unit.
  for (const char* name : {"tvlKe", "tvlKa", "tvlCl"})
    EXPECT_NE(report.find(std::string("\t# ") + name + "\n"), std::string::npos) << name;
  EXPECT_NE(report.find("\"CObs(mg/L)\""), std::string::npos);
}

// The values of "name = c(...)" in dmp.txt.
std::vector<double> DumpColumn(const std::string& dump, const std::string& name) {
  const std::size_t at = dump.find(", " + name + " = c(");
  return DumpNumbersFrom(dump, at == std::string::npos ? at : at + name.size() + 7);
}

// PCWRES by simulation: the same columns from two runs (the stream is
// re-seeded), about standard normal over theoph's 132 observations, and the
// probabilities strictly inside (0, 1).
TEST(FinalReportTheoph, PcwresAreReproducibleAndStandardNormal) {
  std::vector<double> first;
  for (int run = 0; run < 2; ++run) {
    datatest::TempDir dir;
    const ExeRun r = RunModelExe(dir, "/m 3 /n 200 /xpcwresnrep 1000");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("pcwres autocorr="), std::string::npos);
    const std::string dump = ReadAll(dir.Path("dmp.txt"));
    const std::vector<double> pcwres = DumpColumn(dump, "PCWRES");
    ASSERT_EQ(pcwres.size(), 132u);
    if (run == 1) {
      EXPECT_EQ(pcwres, first);
      continue;
    }
    first = pcwres;
    double m = 0, q = 0;
    for (double x : pcwres) m += x / 132;
    for (double x : pcwres) q += (x - m) * (x - m) / 131;
    EXPECT_NEAR(m, 0, 0.1);
    EXPECT_NEAR(std::sqrt(q), 1, 0.1);
    for (double p : DumpColumn(dump, "CdfPCWRES")) {
      EXPECT_GT(p, 0);
      EXPECT_LT(p, 1);
    }
  }
}

// The MAP-NP start: three passes logged (the first from zero random effects,
// so its mean is 0), the residual sd kept, and the fit then reaches the same
// optimum as without it.
TEST(FinalReportTheoph, MapNpStartReachesTheSameOptimum) {
  datatest::TempDir plainDir, mapDir;
  const ExeRun plain = RunModelExe(plainDir, "/m 3 /n 200");
  const ExeRun map = RunModelExe(mapDir, "/m 3 /n 200 /xmapnp 3");
  ASSERT_EQ(map.status, 0) << map.err;
  const EngineFit a = ParseEngineFit(plain.out, "best FOCELogLike, ELS=");
  const EngineFit b = ParseEngineFit(map.out, "best FOCELogLike, ELS=");
  ASSERT_TRUE(a.found && b.found);
  EXPECT_NEAR(2 * b.minusll, 2 * a.minusll, 0.1);
  const std::string log = ReadAll(mapDir.Path("tarvex7engine.log"));
  int passes = 0;
  for (std::size_t at = log.find("MAP-NP iteration"); at != std::string::npos;
       at = log.find("MAP-NP iteration", at + 1))
    ++passes;
  EXPECT_EQ(passes, 3);
  EXPECT_NE(log.find("MAP-NP start reqested with iterations=           3"), std::string::npos);
  const std::size_t mean = log.find("MAP mean=");
  ASSERT_NE(mean, std::string::npos);
  std::istringstream s(log.substr(mean + 9));
  double m1 = 1, m2 = 1;
  s >> m1 >> m2;
  EXPECT_EQ(m1, 0.0);
  EXPECT_EQ(m2, 0.0);
  const std::size_t last = log.rfind("Final MAP-NP theta=");
  ASSERT_NE(last, std::string::npos);
  std::istringstream t(log.substr(last + 19));
  double th[4] = {0, 0, 0, 0};
  t >> th[0] >> th[1] >> th[2] >> th[3];
  EXPECT_EQ(th[3], 1.0);  // the residual sd of the start (the model's initial CEps)
  EXPECT_NE(log.find("Regular iterations now proceed from final MAP-NP theta"), std::string::npos);
}

}  // namespace
