#pragma once
// A fixed effect's bounds and initial value as the model holds them now
// (after the override files have been applied), for the tests of those files.
#include "ModelAPI.h"

struct Bounds {
  double low, init, high;
};

inline Bounds ModelBounds(const char* name) {
  Bounds b{0, 0, 0};
  GetFixefLowInitHigh(name, &b.low, &b.init, &b.high);
  return b;
}
