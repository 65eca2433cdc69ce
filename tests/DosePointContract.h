#pragma once
// The dosing contract of a model (include/ModelAPI/Dosing.h) checked on the
// model linked in: every dose point it lists (GetNumCompartments,
// GetCompartmentName) takes boluses and infusions. The schedulers queue
// each dose for its compartment, and the performers move that compartment's
// state and infusion rate and nothing else. A model whose list names a
// compartment its schedulers pass over would drop every dose into it.
// The caller has handed the model its parameter table (SetArgsOK).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "eval/ActionQueue.h"

namespace dosepoints {

// The queued actions of one code for compartment cpt.
inline int QueuedFor(int code, int cpt) {
  int n = 0;
  for (int k = 0; k < zzNAction; ++k) n += zzActionCode[k] == code && zzActionIArg[k] == cpt;
  return n;
}

inline void ExpectEveryDosePointTakesDoses() {
  const int n = GetNumCompartments();
  const size_t size = static_cast<size_t>(GetNIntegGradientDeriv()) + 1;
  for (int i = 0; i < n; ++i) {
    char buffer[4096] = "";
    int index = i;
    GetCompartmentName(&index, buffer);
    const std::string name = buffer;
    SCOPED_TRACE("dose point " + name);
    ASSERT_EQ(GetCompartmentNumber(name.c_str()), i);

    ClearActions();
    ScheduleBolus1(1, 0, i, 5, 0);
    EXPECT_EQ(QueuedFor(ACTION_BOLUS1, i), 1) << "a bolus is not queued";
    ClearActions();
    ScheduleIV1(1, 0, i, 10, 2, 0);
    EXPECT_EQ(QueuedFor(ACTION_INFSTRT1, i), 1) << "an infusion is not queued";
    EXPECT_EQ(QueuedFor(ACTION_INFEND1, i), 1) << "an infusion's end is not queued";
    ClearActions();

    std::vector<double> y(size, 0), r(size, 0), rate(size, 0);
    double t = 0;
    PerformBolus1(&t, y.data(), r.data(), i, 5, MISSING_VALUE);
    PerformInfStrt1(&t, y.data(), r.data(), rate.data(), i, 2);
    for (size_t k = 0; k < size; ++k) {
      EXPECT_EQ(y[k], k == static_cast<size_t>(i) ? 5 : 0) << "state " << k;
      EXPECT_EQ(rate[k], k == static_cast<size_t>(i) ? 2 : 0) << "rate " << k;
    }
    PerformInfEnd1(&t, y.data(), r.data(), rate.data(), i, 2);
    EXPECT_EQ(rate[i], 0);
  }
  ClearErrorMsg();
}

}  // namespace dosepoints
