// A stratified predictive check of the bundled example by the executable:
// weight made two groups (60 and 80 kg), /pstrat WT gives one block per
// stratum, in ascending order, and every stratum replays the same random
// effects and residual draws: each simulated value equals that of the same
// replicate, subject and time in the check without strata.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/data/DataTestUtil.h"

namespace {

std::vector<std::vector<std::string>> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) f.push_back(field);
    rows.push_back(f);
  }
  return rows;
}

TEST(StratifiedPredCheck, StrataReplayTheSameDraws) {
  datatest::TempDir dir;
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/examples/data.csv");
  std::ostringstream data;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      data << line << "\n";
      continue;
    }
    std::vector<std::string> f;
    std::istringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) f.push_back(field);
    f[3] = std::atoi(f[0].c_str()) <= 15 ? " 60" : " 80";
    for (size_t k = 0; k < f.size(); ++k) data << (k ? "," : "") << f[k];
    data << "\n";
  }
  dir.Write("data.csv", data.str());
  auto run = [&](const std::string& sub, const std::string& extra) {
    const std::string command =
        "cd '" + dir.path() + "' && mkdir " + sub + " && cd " + sub + " && '" TARVEX_EXE
        "' /predn 4 /predname \"CObs;\" /pcpi \"5-50-95;\" " + extra + " '" TARVEX_SOURCE_DIR
        "/examples/cols.txt' ../data.csv > out.txt 2> err.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << sub;
    return dir.path() + "/" + sub + "/";
  };
  const std::string strata = run("strata", "/pstrat WT");
  const std::string plain = run("plain", "");

  // predcheck0: the 60 kg block, then the 80 kg one.
  const auto p0 = Lines(strata + "predcheck0.csv");
  ASSERT_EQ(p0.size(), Lines(plain + "predcheck0.csv").size());
  std::vector<std::string> order;
  for (const auto& f : p0)
    if (order.empty() || order.back() != f[0]) order.push_back(f[0]);
  EXPECT_EQ(order, (std::vector<std::string>{"60", "80"}));
  std::vector<std::string> binOrder;
  for (const auto& f : Lines(strata + "predcheck1.csv"))
    if (binOrder.empty() || binOrder.back() != f[0]) binOrder.push_back(f[0]);
  EXPECT_EQ(binOrder, (std::vector<std::string>{"60", "80"}));

  // Every simulated value as in the check without strata.
  std::map<std::tuple<std::string, std::string, std::string>, std::string> unstratified;
  for (const auto& f : Lines(plain + "dat2.txt")) unstratified[{f[14], f[7], f[8]}] = f[9];
  const auto rows = Lines(strata + "dat2.txt");
  ASSERT_EQ(rows.size(), unstratified.size());
  std::map<std::string, size_t> perStratum;
  for (const auto& f : rows) {
    ++perStratum[f[0]];
    const auto found = unstratified.find({f[14], f[7], f[8]});
    ASSERT_NE(found, unstratified.end());
    EXPECT_EQ(f[9], found->second) << "replicate " << f[14] << " subject " << f[7];
  }
  EXPECT_EQ(perStratum.size(), 2u);
  EXPECT_GT(perStratum["60"], 0u);
  EXPECT_GT(perStratum["80"], 0u);
}

}  // namespace
