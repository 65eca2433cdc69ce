#pragma once
// A parameter table, OK flag and solver state for driving the model of this
// build directly, with a recording stand-in for the ODE driver.
#include <gtest/gtest.h>

#include <vector>

#include "MUtil.h"

// One call of the ODE driver as the model's Advance made it.
struct OdeCall {
  int bGenGradients;
  int level;
  double t0;
  double dt;
  int bTimeAdvances;
};
// Calls recorded by the test ODE driver (it integrates nothing).
std::vector<OdeCall>& OdeCalls();

// Predictions handed to the user tables while gathering.
struct GatheredPrediction {
  double t, yPred;
  int iWhichObs, iWhichReset;
};
std::vector<GatheredPrediction>& GatheredPredictions();

class ModelTest : public ::testing::Test {
 protected:
  // Theta order: CMultStdev tvVmax tvKm tvV tvKa K12 K21 CEps.
  double fixef[8] = {0.1, 4000, 4000, 50, 1.2, 2, 3, 0.5};
  double eta[4] = {0, 0, 0, 0};  // slots: nVmax nV nKm nKa
  double* args[6] = {fixef, nullptr, nullptr, nullptr, nullptr, eta};
  int ok = 1;
  int state = 2;

  void SetUp() override {
    SetArgsOK(args, &ok, &state);
    InitEnable();
    int gauss = 1;
    SetUsingGaussianAlgorithm(&gauss);
    SetCallbacks(nullptr);
    SetMaxTime(-1);
    _bDroppingOut = 0;
    OdeCalls().clear();
    InitSubject();
    SetCovariate(0, "WT", 70);
  }
  void TearDown() override {
    SetCallbacks(nullptr);
    ClearActions();
    ClearErrorMsg();
  }
};
