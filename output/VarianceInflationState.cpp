// The callback table of the variance-inflation writer.
#include "output/VarianceInflationState.h"

#include <algorithm>
#include <cstring>

// Collects one subject run's observation points in the shared vfState. OnId starts a subject at
// block 0 with no points, OnReset moves on to the next block, and OnObserve appends a point
// stamped with the current block.
VfState vfState;
OVFCallbackTable cbVF;

void VfState::Clear() {
  count = 0;
  std::fill(block.begin(), block.end(), 0);
  std::fill(time.begin(), time.end(), 0.0);
  std::fill(pred.begin(), pred.end(), 0.0);
  std::fill(vf.begin(), vf.end(), 0.0);
}

namespace {
void BreakAtZero() {
  double t = 0.0;
  SetBreakTime(&t);
}
}  // namespace

// Only the count restarts; array entries from count onward may still hold the previous subject's
// points.
void OVFCallbackTable::OnId(const SubjectId& id) {
  vfState.whichReset = 0;
  vfState.count = 0;
  vfState.id = id;
  BreakAtZero();
}

void OVFCallbackTable::OnReset() {
  ++vfState.whichReset;
  ClearActions();
  BreakAtZero();
}

void OVFCallbackTable::AfterLastEvent() { ClearActions(); }

// Once 1000 points are held, further ones are dropped. Without a Gaussian observation whose
// prediction name equals predVarName, vf stays 1.
void OVFCallbackTable::OnObserve(double t, double, const char*, int, double, double, double,
                                 double, double, int) {
  VfState& s = vfState;
  if (s.count >= VfState::kMaxPoints) return;
  if (t == -1) t = 0;
  double value = 0.0, vf = 1.0;
  GetVarValue(s.predVarName.c_str(), &value);
  int nGauss = 0;
  GetNumGaussianObs(&nGauss);
  for (int j = 0; j < nGauss; ++j) {
    char name[512] = "";
    GetPredName(&j, name);
    if (s.predVarName == name) {
      GetObsVF(&j, &vf, globalY);
      break;
    }
  }
  const std::size_t k = (std::size_t)s.count++;
  s.block[k] = s.whichReset;
  s.time[k] = t;
  s.pred[k] = value;
  s.vf[k] = vf;
}
