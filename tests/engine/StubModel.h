#pragma once
// A small compiled model for the engine tests whose description each test
// sets: names, the theta map, random effects, observed variables, the packed
// length and the omega sequences. Every other entry point of the model
// interface answers 0 (StubModelRest.cpp).
#include <map>
#include <string>
#include <utility>
#include <vector>

struct StubModelConfig {
  // Fixed effects followed by residual-error parameters (NF entries), and
  // each one's theta index (negative: frozen).
  std::vector<std::string> fixefNames{"tvV", "tvCl", "CEps"};
  std::vector<int> thetaMap{0, 1, 2};
  int nError = 1;
  std::vector<std::string> ranefNames{"nV", "nCl"};
  std::vector<std::string> obsNames{"CObs"};
  std::vector<std::string> obsSigmaNames{"CEps"};
  // Per observed variable its error term (empty: term 0 for every one), and
  // per error term its variance-function correction factor (empty: 0).
  std::vector<int> obsError;
  std::vector<double> vfCorrection;
  int allowGaussian = 1;
  // Random effects above the subject level (MultiLevelRanef, GetNRanef3).
  int multiLevelRanef = 0;
  int jacobianInfo = 1;  // -1: no differential equations
  // Packed length the packing entry point reports; it writes that many
  // values into the vector it is given.
  int nPack = 5;
  // Omega sequences: (nEta, nSame) each; packed index of omega element
  // (row, column), both from 0.
  std::vector<std::pair<int, int>> sequences{{2, 0}};
  std::map<std::pair<int, int>, int> packedIndex{{{0, 0}, 3}, {{1, 1}, 4}};
  // When set, the packing entry points pack for real: the first NT - 1
  // thetas, the residual standard deviation in slot NT, then the omega
  // elements of packedIndex; unpacking reverses it and the typical
  // magnitudes are max(|value|, 0.01). Otherwise packing writes 0, 1, 2, ...
  bool packForReal = false;
  // Bounds of the thetas (by theta index); empty: the bounds are left as
  // they were.
  std::vector<double> thetaLow, thetaHigh;
  // Log-likelihood contribution of every observation; NaN instead for an
  // observed value equal to nanAtObservation (the stub subjects observe 1,
  // 2, ... in turn, so a value of 3 makes only subjects of three or more
  // observations unusable).
  double llPerObservation = 0;
  double nanAtObservation = -1;
  // Residual standard deviations by residual-error index.
  std::vector<double> obsSigma;
  int ncfmacro = 0;
  // The model's verdict on the evaluation in hand.
  bool evaluationOk = false;

  int NTheta() const {
    int n = 0;
    for (int m : thetaMap) n += m >= 0;
    return n;
  }
};

extern StubModelConfig stubModel;
