/*
 * Defines the options as globals, each with its initial value, and one function that puts those
 * values back. Each initial value thus stands twice, at the definition and in ResetRunOptions. A
 * new option or a changed default must be entered in both places, or a second parse in the same
 * process starts from other values than the first.
 */
#include "driver/RunOptions.h"

int nMaxIterations = 10;
int iMethod = 3;
int iEnable = 0;
std::vector<int> iaEnable;
int iaEnableDefined = 0;
int bInitialNaivePooledAnalysis = 0;

int iArgODELevel = 10;
double dOdeATol = 1e-6;
double dOdeRTol = 1e-6;
int nMXSTEP = kDefaultMaxSteps;
int bUseAnagrad = 0;

// Negative because 0 can itself be given as /boot 0, which SettingsGivenWarnings tells apart.
int iBootSeed = -1;
int iBootSamp = 1;
int iBootTry = 1;
std::string sBootStrat1, sBootStrat2, sBootStrat3;

int iPCSeed = 1;
int nReplicates = 10;
std::string sPCVarX = "t";
int iPCpc = 0;
int bPCpcAdd = 0;
bool pcPredOut = false;
std::string yCat;
std::string predName;
std::string predBin;
int iWhichBinOption = 1;
std::string sBinCenters;
std::string sBinBoundaries;
std::string predBql;
std::string sPredPI;
std::string sPredPE;

std::vector<std::string> commonStrats;
std::map<std::string, std::vector<std::string>> individualStrats;
bool haveNewStratArgs = false;
bool haveOldStratArgs = false;

int nSimPoints = 0;
double dSimMax = 0.0;
std::string sSimVarX = "C";
std::vector<std::string> saSimVarY;
int bSimObs = 0;

void ResetRunOptions() {
  nMaxIterations = 10;
  iMethod = 3;
  iEnable = 0;
  // The list and its flag go back together: a flag left at 1 would let an empty list decide.
  iaEnable.clear();
  iaEnableDefined = 0;
  bInitialNaivePooledAnalysis = 0;
  iArgODELevel = 10;
  dOdeATol = 1e-6;
  dOdeRTol = 1e-6;
  nMXSTEP = kDefaultMaxSteps;
  bUseAnagrad = 0;
  iBootSeed = -1;
  iBootSamp = 1;
  iBootTry = 1;
  sBootStrat1.clear();
  sBootStrat2.clear();
  sBootStrat3.clear();
  iPCSeed = 1;
  nReplicates = 10;
  sPCVarX = "t";
  iPCpc = 0;
  bPCpcAdd = 0;
  pcPredOut = false;
  yCat.clear();
  predName.clear();
  predBin.clear();
  iWhichBinOption = 1;
  sBinCenters.clear();
  sBinBoundaries.clear();
  predBql.clear();
  sPredPI.clear();
  sPredPE.clear();
  commonStrats.clear();
  individualStrats.clear();
  // Emptying the containers does not touch these flags, which would otherwise still report the
  // form an earlier parse used.
  haveNewStratArgs = false;
  haveOldStratArgs = false;
  nSimPoints = 0;
  dSimMax = 0.0;
  sSimVarX = "C";
  saSimVarY.clear();
  bSimObs = 0;
}
