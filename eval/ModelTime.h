#pragma once
// Whether two model times are one time. The interpreter's clock reaches a
// time as a sum of the data's time steps and of the steps between the queued
// actions met on the way, so one data time reached along two paths (an
// observation's record, a break queued at a grid or listed time) can differ
// in its last digits. Two times count as one when they differ by less than
// 1e-12, or by less than 1e-12 of their size when that is above 1: far below
// any spacing of real times, far above the rounding of a sum of steps.
#include <algorithm>
#include <cmath>

inline bool SameModelTime(double a, double b) {
  const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  return std::fabs(a - b) < 1e-12 * scale;
}
