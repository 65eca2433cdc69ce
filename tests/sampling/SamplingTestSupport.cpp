#include "tests/sampling/SamplingTestSupport.h"

#include "engine/EngineRoutines.h"
#include "bench/EngineRunSetup.h"

namespace samplingtest {

const LinearSubject* directSubject = nullptr;
int directCalls = 0;

void DirectObjective(int* n, double* eta, double* f) {
  ++directCalls;
  EXPECT_EQ(*n, directSubject->n);
  *f = directSubject->Objective(eta);
  global_variables.zscoresub = directSubject->Zscore(eta);
}

void ReleaseState() {
  global_variables = GlobalVariables();
  zudodlocalvariables = ZudodLocalVariables();
  saveearlyvars = SaveEarlyVars();
  myid = 0;
}

void SizeState(int n, const std::vector<int>& observations, const std::vector<double>& omega) {
  ReleaseState();
  GlobalVariables& g = global_variables;
  const int ns = (int)observations.size();
  g.leneta = n;
  g.nsub = ns;
  g.ntheta = 2;
  g.numprocs = 1;
  g.accratio = 1;
  g.theta.create("theta", 2);
  g.theta(1) = 0.25;
  g.theta(2) = 1.5;
  g.omega.create("omega", n, n);
  g.omegalchol.create("omegalchol", n, n);
  g.omegacholsub.create("omegacholsub", n, n);
  g.omegasubnew.create("omegasubnew", n, n);
  g.xmusub.create("xmusub", n);
  g.xmusubnew.create("xmusubnew", n);
  g.etatable.create("etatable", n, ns);
  g.newsub.create("newsub", ns + 1);
  g.newsub(1) = 1;
  for (int s = 1; s <= ns; ++s) g.newsub(s + 1) = g.newsub(s) + observations[(std::size_t)s - 1];
  const std::vector<double> l = Cholesky(omega, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      g.omega(i, j) = omega[(std::size_t)(j - 1) * n + i - 1];
      g.omegalchol(i, j) = l[(std::size_t)(j - 1) * n + i - 1];
    }
}

const std::vector<double>& Fixture(const std::string& key) {
  static std::map<std::string, std::vector<double>> values = [] {
    std::map<std::string, std::vector<double>> v;
    std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/tests/sampling/fixtures/reference.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream s(line);
      std::string name, word;
      s >> name;
      while (s >> word) v[name].push_back(std::strtod(word.c_str(), nullptr));
    }
    return v;
  }();
  static const std::vector<double> none;
  auto it = values.find(key);
  EXPECT_NE(it, values.end()) << "reference.txt has no line " << key;
  return it == values.end() ? none : it->second;
}

void StartSobol(int n) { enginesetup::StartSobol(n); }

}  // namespace samplingtest
