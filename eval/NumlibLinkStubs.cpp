// TEMPORARY: weak stand-ins for runtime globals and draws of the model side,
// only until those land on main (the real definitions override them).
// Deleted before the branch is final.
#include "driver/Random.h"
__attribute__((weak)) int _bOnTrajectory = 0;
__attribute__((weak)) double _logFloor = 1e-5;
__attribute__((weak)) int get_ss_number() { return 0; }
__attribute__((weak)) double unif() { return GetUniform(); }
__attribute__((weak)) double norm() { return GetNormal(); }
