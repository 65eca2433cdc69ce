// Upper bounds on tvlKe and tvlCl below the maximum of the likelihood
// (-2.469 and -3.237, reference.txt), given by /fixef: every method reports
// estimates within the bounds, in the report and in dmp.txt alike, and
// ZUDOD keeps them there at every iteration (histTheta.asc): its regression
// step (tvlCl is mu-referenced) and its step over the resampled random
// effects (tvlKe carries no random effect; CEps, with censored data, moves
// with it) stop at the bound. The sampler (method 100) refuses proposals
// outside the bounds. Before the mend ZUDOD ended its fifth iteration at
// tvlKe -2.533 and tvlCl -3.282, and the sampler reported tvlKe -2.453.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

constexpr double kKeHigh = -2.55, kClHigh = -3.3;

const char kFixef[] =
    "## Param, low, init, high\n"
    "tvlKe, , -2.6, -2.55\n"
    "tvlCl, , -3.4, -3.3\n";

// The numbers that the pattern's first group finds in the text, in order.
std::vector<double> Values(const std::string& text, const std::regex& pattern) {
  std::vector<double> v;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    v.push_back(std::stod((*it)[1].str()));
  return v;
}

// Where the thetas (tvlKe, tvlKa, tvlCl, CEps) break their bounds; empty
// when they keep them.
std::string Broken(const std::vector<double>& t) {
  if (t.size() != 4) return "not four thetas";
  std::string why;
  if (!(t[0] <= kKeHigh)) why += " tvlKe " + std::to_string(t[0]);
  if (!(t[2] <= kClHigh)) why += " tvlCl " + std::to_string(t[2]);
  if (!(t[3] > 0)) why += " CEps " + std::to_string(t[3]);
  return why;
}

TEST(BoundedThetas, EveryMethodReportsEstimatesWithinTheirBounds) {
  const char* const runs[] = {"/m 1 /n 5",          "/m 2 /n 30", "/m 3 /n 30",
                              "/m 4 /n 30",         "/m 5 /n 30", "/m 5 /xfocehess 0 /n 30",
                              "/m 5 /xnorderagq 3 /n 30", "/m 6 /n 30", "/m 7 /n 30",
                              "/m 100"};
  const std::regex report(R"(theta\[\d\] = (\S+))");
  const std::regex fixed(R"(= (-?[0-9.eE+-]+))");
  for (const char* options : runs) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    dir.Write("inits.csv", kFixef);
    const ExeRun run = RunModelExe(dir, std::string(options) + " /fixef inits.csv");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> reported = Values(ReadAll(dir.Path("out.txt")), report);
    EXPECT_EQ(Broken(reported), "");
    const std::string dump = ReadAll(dir.Path("dmp.txt"));
    const std::size_t at = dump.find("\"fixed\" = c(");
    ASSERT_NE(at, std::string::npos);
    const std::string line = dump.substr(at, dump.find(')', at) - at);
    EXPECT_EQ(Values(line, fixed), reported) << line;
  }
}

TEST(BoundedThetas, ZudodKeepsItsThetasWithinTheirBoundsAtEveryIteration) {
  datatest::TempDir dir;
  dir.Write("inits.csv", kFixef);
  const ExeRun run = RunModelExe(dir, "/m 1 /n 12 /fixef inits.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream history(ReadAll(dir.Path("histTheta.asc")));
  std::string line;
  int rows = 0;
  std::vector<double> last;
  while (std::getline(history, line)) {
    std::istringstream values(line);
    last.clear();
    for (double v; values >> v;) last.push_back(v);
    EXPECT_EQ(Broken(last), "") << "iteration " << rows;
    ++rows;
  }
  EXPECT_EQ(rows, 13);
  // The regression holds tvlCl at its bound (histTheta.asc rounds to 5
  // decimals), and the step over the draws takes tvlKe to within 0.005 of
  // its own.
  ASSERT_EQ(last.size(), 4u);
  EXPECT_NEAR(last[2], kClHigh, 1e-5);
  EXPECT_NEAR(last[0], kKeHigh, 0.005);
}

}  // namespace
