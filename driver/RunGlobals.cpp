// The run state instance and the run globals beside it, with their initial
// values. Static initialisation builds both before the entry point runs;
// neither reads anything the other sets.
#include <vector>

#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"

CTarvex tarvex;

double* args[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
int bOK = 1;
SubjectRecord* subjects = nullptr;
int iSubj = -1;
SubjectId restartId = {{-1, 0, 0, 0, 0}};
double* eta = nullptr;
int nEta1 = 0, nEta2 = 0, nEta3 = 0, nEta4 = 0, nEta5 = 0;
int nid5 = 0;
int nThetaMinusSigma = 0;
double* omega5 = nullptr;
double* omega5cholUL = nullptr;
double* omega5inv = nullptr;
double detOmega5 = 0.0;
std::vector<int> iaFixefErr2Theta;
std::vector<int> iaTheta2FixefErr;
int iEngineReturnCode = 0;
double dLLLaplace = 0.0;
double dEpsShrinkage = 0.0;
int iODELevelUsed = 10;
int jBootStrat1 = -1, jBootStrat2 = -1, jBootStrat3 = -1;
std::vector<double> daBootStrat1Id, daBootStrat1Val;
std::vector<double> daBootStrat2Id, daBootStrat2Val;
std::vector<double> daBootStrat3Id, daBootStrat3Val;
std::string yCatBoundaries;

void CheckOmega5Allocated(int n) {
  static bool allocated = false;
  if (allocated) return;
  allocated = true;
  if (n <= 0) return;
  const size_t size = static_cast<size_t>(n) * static_cast<size_t>(n);
  omega5 = new double[size]();
  omega5cholUL = new double[size]();
  omega5inv = new double[size]();
}
