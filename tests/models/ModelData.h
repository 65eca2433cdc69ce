#pragma once
// A model's data set read and encoded as the executable reads it, for the
// reference-model tests, the engine routines' MPI programs and the
// benchmarks (no test framework needed): the column definitions and the data
// file read in the current directory (where the start-up files land), the
// parameter table handed to the model, the estimation set-up of a method,
// and the engine sized for the Laplacian method over the data read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MUtil.h"
#include "ModelAPI.h"
#include "driver/JobSequence.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"

namespace refmodel {

// The lines "key value value ..." of a reference.txt file by key; "#"
// starts a comment line.
inline std::map<std::string, std::vector<double>> ReadReferenceFile(const std::string& path) {
  std::map<std::string, std::vector<double>> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string key;
    s >> key;
    std::vector<double> v;
    std::string word;
    while (s >> word) v.push_back(std::strtod(word.c_str(), nullptr));
    values[key] = v;
  }
  return values;
}

// The parameter table and the solver start flag the model holds pointers
// to. Its OK flag is the run's own (bOK), as the executable hands it: every
// subject run sets it again, so a subject whose model failed does not leave
// the model failed for the next run.
struct ModelDataState {
  std::vector<double> params;
  int odeState = 1;
};

inline ModelDataState& ModelData() {
  static ModelDataState state;
  return state;
}

// Reads and encodes the files, hands the parameter table to the model and
// prepares the subjects with iMethod = method.
inline void ReadModelData(const std::string& cols, const std::string& data, int method) {
  tarvex.sColdefsFile1 = cols;
  tarvex.sDataFile1 = data;
  tarvex.iMode = 0;
  tarvex.ProcessInputData();
  ClearUnits();
  CollectVariableUnits(tarvex);
  tarvex.CalcParamCount();
  ModelDataState& s = ModelData();
  s.params.assign(tarvex.GetParamCount(), 0.0);
  args[0] = s.params.data();
  SetArgsOK(args, &bOK, &s.odeState);
  iMethod = method;
  tarvex.InitOptimization(iEnable, AllowGaussianFit() ? 1 : 0);
}

// The subjects' total observation count, through the bridge.
inline int TotalObservations() {
  int total = 0;
  for (int i = 1; i <= nSubjectRecords; ++i) {
    int n = 0;
    getnobs1_(&i, &n);
    total += n;
  }
  return total;
}

// The engine's shared state sized for the Laplacian method (5).
inline void SizeEngineForData() {
  int method = 5, nfe = GetNFixef() + GetNError(), ne = GetNRanef5(), ns = nSubjectRecords;
  int no = TotalObservations(), iwork = 0, lstderr = 0;
  getworkingstoragesizes(&method, &nfe, &ne, &ns, &no, &iwork, &lstderr);
}

// For an MPI program: the model folder's cols.txt and data.csv read for the
// method in a directory "rank<myid>" of this process's own (the processes
// keep their start-up files apart), which it then works in, and the engine
// sized.
inline void ReadModelDataInProcessDirectory(const std::string& modelDir, int method) {
  const std::string dir = "rank" + std::to_string(myid);
  mkdir(dir.c_str(), 0755);
  if (chdir(dir.c_str()) != 0) std::perror(dir.c_str());
  ReadModelData(modelDir + "/cols.txt", modelDir + "/data.csv", method);
  SizeEngineForData();
}

}  // namespace refmodel
