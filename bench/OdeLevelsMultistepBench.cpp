// Time of one evaluation of a model's data set (every subject's -LL at the
// initial fixed effects and zero random effects, through the engine bridge)
// at ODE levels 4 and 5 (LSODA with the Jacobian by differences and from the
// model) and 6 (the matrix exponential; a model that is not linear maps it
// to another level itself), against level 7 as the yardstick. Prints the
// objective and microseconds per evaluation of each level.
//
//   <bench> [repetitions]      (run from any directory; the data set's
//                               start-up files land in a scratch directory)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/JobSequence.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

namespace {

std::vector<double> g_params;
int g_ok = 1, g_state = 1;

// Reads and encodes the data set as the executable does, in a scratch
// directory.
bool LoadData(const std::string& dir) {
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  char tmpl[] = "/tmp/tarvex_bench_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  tarvex.sColdefsFile1 = dir + "/cols.txt";
  tarvex.sDataFile1 = dir + "/data.csv";
  tarvex.iMode = 0;
  tarvex.ProcessInputData();
  ClearUnits();
  CollectVariableUnits(tarvex);
  if (chdir(old.c_str()) != 0) return false;
  (void)std::system((std::string("rm -rf '") + tmpl + "'").c_str());
  tarvex.CalcParamCount();
  g_params.assign(tarvex.GetParamCount(), 0.0);
  args[0] = g_params.data();
  SetArgsOK(args, &g_ok, &g_state);
  iMethod = 3;
  tarvex.InitOptimization(iEnable, AllowGaussianFit() ? 1 : 0);
  return nSubjectRecords > 0;
}

// The model's initial thetas in theta order.
std::vector<double> InitialThetas() {
  const int n = GetNFixef() + GetNError();
  std::vector<double> fixef(n), theta(n);
  GetFixefErrorInitial(fixef.data());
  for (int i = 0; i < n; ++i) theta[iaFixefErr2Theta[i]] = fixef[i];
  // The engine's copy, which the eta objective puts into the fixed effects.
  GlobalVariables& g = global_variables;
  g.theta.create("theta", n);
  for (int i = 0; i < n; ++i) g.theta(i + 1) = theta[i];
  return theta;
}

// The sum over the subjects of -LL at `theta` and zero random effects.
double Evaluate(std::vector<double>& theta) {
  double total = 0;
  std::vector<double> eta(static_cast<size_t>(GetNRanef5()) + 1, 0.0);
  int neta = GetNRanef5();
  for (int i = 0; i < nSubjectRecords; ++i) {
    settheta_(theta.data());
    setisub_(&i);
    seteta_(eta.data());
    double f = 0;
    fcneta_(&neta, eta.data(), &f);
    total += f;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 200;
  if (!LoadData(TARVEX_BENCH_DATA_DIR)) {
    std::fprintf(stderr, "cannot read the data set in %s\n", TARVEX_BENCH_DATA_DIR);
    return 1;
  }
  std::vector<double> theta = InitialThetas();
  dOdeRTol = 1e-6;
  dOdeATol = 1e-6;
  std::printf("%s: %d subjects, %d evaluations per level\n", TARVEX_BENCH_DATA_DIR,
              nSubjectRecords, reps);
  // Each level in a process of its own: a process keeps the LSODE method
  // flag and the LSODA Jacobian type of its first multistep call.
  for (int level : {7, 4, 5, 6}) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child > 0) {
      int status = 0;
      waitpid(child, &status, 0);
      continue;
    }
    SetODELevel(&level);
    double f = Evaluate(theta);  // warm-up: work storage and caches
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) f = Evaluate(theta);
    const auto t1 = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / reps;
    std::printf("level %d  -LL %.10f  %10.1f us per evaluation\n", level, f, us);
    std::fflush(stdout);
    _exit(0);
  }
  return 0;
}
