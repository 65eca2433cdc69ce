#pragma once
// The arguments every conditional engine is entered with, kept for the steps
// of its run, and the engine's name as the 20-character field of its reports.
#include <string>
#include <vector>

struct EngineArgs {
  int* maxiter = nullptr;
  double* theta0 = nullptr;
  int* nth = nullptr;
  double* omega0 = nullptr;
  int* neta = nullptr;
  int* nsubj = nullptr;
  double* etaout = nullptr;
  double* stderrtable = nullptr;
  std::string name;
  // The thetas the engine was entered with: theta0 points to the model's
  // thetas, which follow the fit.
  std::vector<double> starttheta;

  void Set(int* maxiter_, double* theta0_, int* nth_, double* omega0_, int* neta_, int* nsubj_,
           double* etaout_, double* stderrtable_, const char* engineName);
};
