#pragma once
// What the variance-inflation writer records of one subject run: every
// observation event's block, time, the treated prediction variable's value
// and its variance-function value (at most 1000 points).
#include <string>
#include <vector>

#include "MUtil.h"
#include "ModelAPI.h"

struct VfState {
  static constexpr int kMaxPoints = 1000;
  int whichReset = 0;
  int count = 0;
  SubjectId id{};
  std::string predVarName, obsName;
  std::vector<int> block = std::vector<int>(kMaxPoints, 0);
  std::vector<double> time = std::vector<double>(kMaxPoints, 0.0);
  std::vector<double> pred = std::vector<double>(kMaxPoints, 0.0);
  std::vector<double> vf = std::vector<double>(kMaxPoints, 0.0);
  // Clears the count and the point arrays.
  void Clear();
};

extern VfState vfState;

class OVFCallbackTable : public ModelCallbackTable {
 public:
  void OnObserve(double t, double tLastDose, const char* name, int category, double pred,
                 double simulated, double observed, double sd, double factor,
                 int bBql) override;
  void OnId(const SubjectId& id) override;
  void AfterLastEvent() override;
  void OnReset() override;
};

extern OVFCallbackTable cbVF;
