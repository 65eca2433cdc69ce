/*
 * Builds the global engine state the sampling tests run on and takes it down again. SizeRun
 * allocates and fills the arrays shared by both set-ups: SizeState puts thetas, omega and its
 * factor on top, while SmallRun::Make adds the posterior factors. SizeState releases an earlier
 * run itself; Make does not, so a test that sizes twice has to go through ReleaseState in between,
 * as TearDown does.
 */
#include "tests/sampling/SamplingTestSupport.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "bench/EngineRunSetup.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSizing.h"
#include "tests/models/ModelData.h"
#include "tests/sampling/LinearSubject.h"

namespace samplingtest {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A line holding the word several times counts once.
int CountLines(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.find(word) != std::string::npos;
  return n;
}

const std::vector<double>& Fixture(const std::string& key) {
  // Parsed on the first call only; later calls return references into the same map, which stay
  // valid until the program ends.
  static const std::map<std::string, std::vector<double>> values = refmodel::ReadReferenceFile(
      std::string(TARVEX_SOURCE_DIR) + "/tests/sampling/fixtures/reference.txt");
  static const std::vector<double> none;
  auto it = values.find(key);
  EXPECT_NE(it, values.end()) << "reference.txt has no line " << key;
  return it == values.end() ? none : it->second;
}

void StartSobol(int n) { enginesetup::StartSobol(n); }

void SizeRun(int leneta, int ntheta, const std::vector<int>& observations) {
  GlobalVariables& g = global_variables;
  const int ns = (int)observations.size();
  g.totalobsnumber = 0;
  for (int n : observations) g.totalobsnumber += n;
  // hd counts the thetas plus one triangle of omega: 2 thetas and 3 random effects give 2 + 6 = 8.
  int ne = leneta, nt = ntheta, nsub = ns, hd = nt + ne * (ne + 1) / 2;
  allocateglobalarrays(&hd, &ne, &nt, &nsub);
  g.modeljacob.create("modeljacob", 1, 1);  // released with the run's arrays
  g.newsub.create("newsub", ns + 1);
  g.newsub(1) = 1;
  // Running starts, counted from 1, with one entry past the last subject: counts {3, 2} give 1, 4,
  // 6. A subject without observations shares its start with the next.
  for (int s = 1; s <= ns; ++s) g.newsub(s + 1) = g.newsub(s) + observations[(std::size_t)s - 1];
  g.numprocs = 1;
  myid = 0;
}

void SizeState(int n, const std::vector<int>& observations, const std::vector<double>& omega) {
  ReleaseState();
  SizeRun(n, 2, observations);
  GlobalVariables& g = global_variables;
  g.accratio = 1;
  g.theta(1) = 0.25;
  g.theta(2) = 1.5;
  g.xmusub.create("xmusub", n);
  g.xmusubnew.create("xmusubnew", n);
  const std::vector<double> l = Cholesky(omega, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      // Both sources are full n x n matrices stored by column: for n = 3, element (2, 3) is at
      // index 7.
      g.omega(i, j) = omega[(std::size_t)(j - 1) * n + i - 1];
      g.omegalchol(i, j) = l[(std::size_t)(j - 1) * n + i - 1];
    }
}

void ReleaseState() {
  // The engine's own release of the run's arrays, in every group they are
  // in; then the state as at the start.
  if (global_variables.theta.created()) cleanmemory();
  global_variables = GlobalVariables();
  zudodlocalvariables = ZudodLocalVariables();
  saveearlyvars = SaveEarlyVars();
  myid = 0;
}

void ScratchRun::SetUp() {
  char buf[4096];
  oldDir_ = getcwd(buf, sizeof buf) ? buf : ".";
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}

void ScratchRun::TearDown() {
  ReleaseState();
  EXPECT_EQ(chdir(oldDir_.c_str()), 0);
}

void SmallRun::Make(int leneta, int ntheta, const std::vector<int>& observations) {
  SizeRun(leneta, ntheta, observations);
  zudodlocalvariables.choleskyfactor.create("choleskyfactor", leneta, leneta,
                                            (long long)observations.size());
}

}  // namespace samplingtest
