#pragma once
// Set-up shared by the benchmarks and the MPI test programs of the engine
// routines: a model's data set read, encoded and handed to the model with
// the engine state sized for it, the model's initial estimates (or those of
// the command line), the model's ODE level, and the quasi-random sequence
// started as the sampling engines start it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
#include "engine/Sobol.h"

namespace enginesetup {

// Reads and encodes the data set in the current directory (where the input
// writes its start-up files), hands the parameters to the model with the
// run's method, and sizes the engine state as the Laplacian method does.
inline void Load(const std::string& cols, const std::string& data, int method) {
  static std::vector<double> params;
  static int ok = 1, odeState = 1;
  tarvex.sColdefsFile1 = cols;
  tarvex.sDataFile1 = data;
  tarvex.iMode = 0;
  tarvex.ProcessInputData();
  ClearUnits();
  CollectVariableUnits(tarvex);
  tarvex.CalcParamCount();
  params.assign(tarvex.GetParamCount(), 0.0);
  args[0] = params.data();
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

// The model folder's cols.txt and data.csv loaded in the directory
// "rank<process>" below the current one (an MPI job's processes keep their
// start-up files apart), which becomes the current directory.
inline void LoadInProcessDirectory(const std::string& modelDir, int method) {
  const std::string dir = "rank" + std::to_string(myid);
  mkdir(dir.c_str(), 0755);
  if (chdir(dir.c_str()) != 0) std::perror(dir.c_str());
  Load(modelDir + "/cols.txt", modelDir + "/data.csv", method);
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

// The Sobol sequence of dimension n, unscrambled, with its first 1024
// points discarded.
inline void StartSobol(int n) {
  bool flag[2];
  int dimen = n, atmost = 1000000000, taus = 0, max = 31, iflag = 0;
  double quasi[40];
  insobl(flag, &dimen, &atmost, &taus, quasi, &max, &iflag);
  for (int k = 0; k < 1024; ++k) gosobl(quasi);
}

}  // namespace enginesetup
