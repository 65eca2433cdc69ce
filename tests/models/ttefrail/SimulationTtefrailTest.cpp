// Simulated events of ttefrail, at the model's initial values (tvlLam -1,
// tvlGam 0, omega 0.3): the predictive check's simulation table of a time
// grid, whose rows add up to the events of the process, against the
// distribution R computes (number of events up to t = 2, time of the first
// event), the frailty drawn per subject and replicate; and the predictive
// check of EV itself, record by record, against the closed-form mean.
// Every check has a fixed seed; each tolerance is 4.5 standard errors of the
// sample, so the figures would hold for any seed in all but about one run in
// 10^4.
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

using Table = std::vector<std::vector<std::string>>;

double Num(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

Table Body(const std::string& path) {
  Table rows = CsvFileRows(path);
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

// A fraction of n draws against its probability: within 4.5 standard errors.
void ExpectFraction(double count, double n, double p, const std::string& what) {
  EXPECT_NEAR(count / n, p, 4.5 * std::sqrt(p * (1 - p) / n)) << what;
}

// 100 replicates of the 100 subjects, a table row every 0.1 up to 2: a
// row's EV is the number of events since the row before.
TEST(SimulationTtefrail, TableEventsFollowTheModelsDistribution) {
  Reference ref;
  const DataFolder data("simtbl(file = \"sim.csv\", time(seq(0.1, 2, 0.1)), EV)\n");
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/predn 100", data.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const Table rows = Body(dir.Path("sim.csv"));
  ASSERT_EQ(rows.size(), 100u * 100u * 20u);

  // Per replicate and subject: the events up to 2 and the first row with one.
  std::map<std::pair<std::string, std::string>, std::pair<double, double>> paths;
  for (const auto& f : rows) {
    ASSERT_EQ(f.size(), 8u);
    const double t = Num(f[6]), ev = Num(f[7]);
    ASSERT_FALSE(f[7].empty());
    ASSERT_EQ(ev, std::floor(ev));
    auto& p = paths[{f[0], f[5]}];
    if (ev > 0 && p.first == 0) p.second = t;
    p.first += ev;
  }
  const double n = static_cast<double>(paths.size());
  ASSERT_EQ(n, 10000);
  const std::vector<double>& counts = ref["sim_count_probabilities"];
  for (size_t k = 0; k < counts.size(); ++k) {
    double draws = 0;
    for (const auto& p : paths) draws += p.second.first == static_cast<double>(k);
    ExpectFraction(draws, n, counts[k], "N(2) = " + std::to_string(k));
  }
  const std::vector<double>& cdf = ref["sim_first_event_cdf"];
  for (size_t j = 0; j < cdf.size(); ++j) {
    const double t = 0.1 * static_cast<double>(j + 1);
    double draws = 0;
    for (const auto& p : paths) draws += p.second.first > 0 && p.second.second <= t + 1e-9;
    ExpectFraction(draws, n, cdf[j], "first event by " + std::to_string(t));
  }
}

// The subjects' follow-up times (their last record), in data order.
std::vector<double> FollowUps() {
  std::vector<double> last;
  std::string id;
  for (const std::vector<std::string>& f : DataRowFields()) {
    if (f[0] != id) last.push_back(0);
    id = f[0];
    last.back() = Num(f[1]);
  }
  return last;
}

// The check of EV: each record's simulated value is the number of events
// since the subject's record before, so a subject's values add up to N(T),
// T its follow-up, Poisson with mean m = exp(-1 + b) T given its frailty b
// (Gam = 1): over b, E N = exp(-1 + omega/2) T and
// Var N = E N + T^2 exp(-2) (exp(2 omega) - exp(omega)).
TEST(SimulationTtefrail, PredictiveCheckSimulatesEveryRecord) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/predn 20 /predname \"EV;\" /pcpi \"50;\"");
  ASSERT_EQ(run.status, 0) << run.err;
  const Table observed = Body(dir.Path("predcheck0_cat.csv"));
  const Table simulated = Body(dir.Path("dat2.txt"));
  const size_t records = static_cast<size_t>(ref.One("records"));
  ASSERT_EQ(observed.size(), records);
  ASSERT_EQ(simulated.size(), 20 * records);
  double total = 0;
  for (size_t i = 0; i < simulated.size(); ++i) {
    const auto& f = simulated[i];
    EXPECT_EQ(f[8], observed[i % records][8]) << "row " << i;
    EXPECT_EQ(f[13], "EV");
    const double ev = Num(f[9]);
    EXPECT_TRUE(ev >= 0 && ev == std::floor(ev)) << f[9];
    total += ev;
  }
  const double omega = 0.3;
  double mean = 0, variance = 0;
  for (double T : FollowUps()) {
    const double m = std::exp(-1 + omega / 2) * T;
    mean += m;
    variance += m + T * T * std::exp(-2.0) * (std::exp(2 * omega) - std::exp(omega));
  }
  EXPECT_NEAR(total, 20 * mean, 4.5 * std::sqrt(20 * variance));
  // The fractions of the categories EV=0, EV=1, ... per bin, simulated
  // (predcheck1_cat) and observed (predcheck2_cat).
  const Table oneLevel = Body(dir.Path("predcheck1_cat.csv"));
  ASSERT_FALSE(oneLevel.empty());
  EXPECT_EQ(oneLevel[0][9], "EV=0");
  EXPECT_FALSE(Body(dir.Path("predcheck2_cat.csv")).empty());
}

}  // namespace
