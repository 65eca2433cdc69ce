#pragma once
// Set-up shared by the benchmarks of the per-subject engine routines: a heap
// allocation counter, and a data set read, encoded and sized for an engine
// at the model's initial estimates (or the thetas and omega diagonal given
// on the command line). Include it in one source file of a benchmark: it
// replaces the global operator new of the executable.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "MUtil.h"
#include "ModelAPI.h"
#include "driver/JobSequence.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

// Heap allocations while counting is on.
static bool counting = false;
static long long allocations = 0;
void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace benchdata {

inline std::vector<double>& Params() {
  static std::vector<double> params;
  return params;
}

inline std::string Absolute(const char* path) {
  char buf[4096];
  return realpath(path, buf) ? std::string(buf) : std::string(path);
}

// Reads and encodes the data set in a scratch directory and sizes the engine
// state for the method.
inline void Load(const char* colsPath, const char* dataPath, int method) {
  static int ok = 1, odeState = 1;
  const std::string cols = Absolute(colsPath), data = Absolute(dataPath);
  char dir[] = "/tmp/engine_bench_XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::perror("scratch directory");
  tarvex.sColdefsFile1 = cols;
  tarvex.sDataFile1 = data;
  tarvex.iMode = 0;
  tarvex.ProcessInputData();
  ClearUnits();
  CollectVariableUnits(tarvex);
  tarvex.CalcParamCount();
  Params().assign(tarvex.GetParamCount(), 0.0);
  args[0] = Params().data();
  SetArgsOK(args, &ok, &odeState);
  iMethod = method;
  tarvex.InitOptimization(iEnable, AllowGaussianFit() ? 1 : 0);
  int nobs = 0;
  for (int i = 1; i <= nSubjectRecords; ++i) {
    int n = 0;
    getnobs1_(&i, &n);
    nobs += n;
  }
  int sized = 5, nfe = GetNFixef() + GetNError(), ne = GetNRanef5(), ns = nSubjectRecords;
  int iwork = 0, lstderr = 0;
  getworkingstoragesizes(&sized, &nfe, &ne, &ns, &nobs, &iwork, &lstderr);
}

// The model's initial thetas and omega, or those of the command line
// (argv[3...]: the thetas, then the omega diagonal).
inline void Initial(int argc, char** argv) {
  GlobalVariables& g = global_variables;
  const int nt = g.ntheta, ne = g.leneta;
  GetFixefErrorInitial(args[0]);
  for (int k = 0; k < nt; ++k) g.theta(k + 1) = args[0][iaTheta2FixefErr[k]];
  const int nSigma = GetNSigma();
  if (nSigma > 0 && nSigma <= nt) GetInitialStdev(&g.theta(nt - nSigma + 1));
  std::vector<double> omega5(static_cast<std::size_t>(ne) * ne + 1, 0.0);
  GetInitialOmega5(omega5.data());
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) g.omega(i, j) = omega5[(i - 1) + (j - 1) * ne];
  if (argc >= 3 + nt + ne) {
    for (int k = 1; k <= nt; ++k) g.theta(k) = std::atof(argv[2 + k]);
    for (int i = 1; i <= ne; ++i)
      for (int j = 1; j <= ne; ++j) g.omega(i, j) = i == j ? std::atof(argv[2 + nt + i]) : 0.0;
  }
}

// The ODE level the model asks for (the matrix exponential's models on the
// Runge-Kutta-Verner solver); returns it.
inline int UseModelOdeLevel() {
  int level = 0;
  getodelevelused_(&level);
  if (level == 6) level = 3;
  SetODELevel(&level);
  return level;
}

}  // namespace benchdata
