#pragma once
// Process-wide run options: the values the command line sets outside the run
// state object. They are defined (with their initial values) in
// driver/RunOptions.cpp and written only by the command-line parser, except
// iMethod, which the job sequence may change before an estimation run.
#include <map>
#include <string>
#include <vector>

// Estimation.
extern int nMaxIterations;   // /n, 0..10000; initially 10
extern int iMethod;          // /m; initially 3 (see the method table)
extern int iEnable;          // /e: bit mask of enabled optional fixed effects
extern std::vector<int> iaEnable;  // /xe: bit numbers of enabled fixed effects
extern int iaEnableDefined;  // 1 once /xe was given: the list decides
extern int bInitialNaivePooledAnalysis;  // /i; nothing reads it

// ODE solvers.
extern int iArgODELevel;     // /o; 10 lets the engine bridge choose
extern double dOdeATol;      // /atol; 1e-6
extern double dOdeRTol;      // /rtol; 1e-6
extern int nMXSTEP;          // /nmxstep; kDefaultMaxSteps
constexpr int kDefaultMaxSteps = 50000;
extern int bUseAnagrad;      // /anagrad 1: analytic gradients allowed

// Bootstrap.
extern int iBootSeed;        // /boot; -1 (a value >= 0 runs one replicate)
extern int iBootSamp;        // /bootsamp; 1
extern int iBootTry;         // /boottry; 1
extern std::string sBootStrat1, sBootStrat2, sBootStrat3;  // /bstrat[1,2,3]

// Predictive check.
extern int iPCSeed;          // /pcseed; 1 (seed of the random generator)
extern int nReplicates;      // /predn; 10
extern std::string sPCVarX;  // /predx; "t"
extern int iPCpc;            // 0 none, 1 prediction-corrected, 2 pred+var
extern int bPCpcAdd;         // /predpcadd: additive correction
extern bool pcPredOut;       // /pcpredoutput
extern std::string yCat;     // /ycat
extern std::string predName; // /predname
extern std::string predBin;  // /predbin
extern int iWhichBinOption;  // 0 none, 1 k-means, 2 centres, 3 boundaries
extern std::string sBinCenters;     // /predcenters
extern std::string sBinBoundaries;  // /predboundaries
extern std::string predBql;  // /bql
extern std::string sPredPI;  // /pcpi
extern std::string sPredPE;  // /pcpe

// Predictive-check stratification (/pstrat, /pstrat1, /pstrat2, /pstrat3).
extern std::vector<std::string> commonStrats;  // at most 3
extern std::map<std::string, std::vector<std::string>> individualStrats;
extern bool haveNewStratArgs;  // the bracketed /pstrat form was used
extern bool haveOldStratArgs;  // one of /pstrat1, /pstrat2, /pstrat3 was used

// Simulation.
extern int nSimPoints;       // /simn; 0
extern double dSimMax;       // /simmax; 0.0
extern std::string sSimVarX; // /simvarx; "C"
extern std::vector<std::string> saSimVarY;  // /simvar, /simvary
extern int bSimObs;          // /simobs

// Sets every option above back to its initial value and empties the
// stratification containers (tests parse several command lines in one
// process).
void ResetRunOptions();
