// The MAP-NP start (/xmapnp 3) on theoph: its passes alternate a pooled fit
// of the thetas at the centred random effects with each subject's MAP
// random effects at those thetas, so that every pass moves the thetas. The
// random-effect step used to start its minimiser from the thetas' Hessian
// of the pooled fits and left every random effect at 0, so that passes 2
// and 3 fitted the same pooled problem again. Checked against reference.R's
// passes (mapnp_theta_k, mapnp_mean_k), whatever method follows.
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The numbers after each occurrence of key, one vector per occurrence.
std::vector<std::vector<double>> AfterEach(const std::string& text, const std::string& key) {
  std::vector<std::vector<double>> all;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    std::istringstream line(text.substr(at + key.size(), text.find('\n', at) - at - key.size()));
    std::vector<double> v;
    double x = 0;
    while (line >> x) v.push_back(x);
    all.push_back(v);
  }
  return all;
}

TEST(MapNpStartTheoph, EveryPassMovesTheThetasAsReferenceR) {
  const Reference ref;
  for (const char* method : {"3", "4", "5"}) {
    SCOPED_TRACE(method);
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, std::string("/m ") + method + " /n 0 /xmapnp 3");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto thetas = AfterEach(run.out, "New MAP-NP thetas=");
    const auto means = AfterEach(run.out, "MAP mean=");
    ASSERT_EQ(thetas.size(), 3u) << run.out;
    ASSERT_EQ(means.size(), 3u);
    for (int pass = 1; pass <= 3; ++pass) {
      const std::vector<double>& expected = ref["mapnp_theta_" + std::to_string(pass)];
      ASSERT_EQ(expected.size(), 3u);
      ASSERT_GE(thetas[pass - 1].size(), 3u);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(thetas[pass - 1][i], expected[i], 1e-4) << "pass " << pass << " theta " << i;
      if (pass == 1) continue;
      const std::vector<double>& mean = ref["mapnp_mean_" + std::to_string(pass)];
      ASSERT_EQ(means[pass - 1].size(), 2u);
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(means[pass - 1][k], mean[k], 1e-4) << "pass " << pass << " eta " << k;
    }
  }
}

}  // namespace
