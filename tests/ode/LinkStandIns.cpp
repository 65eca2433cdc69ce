// Weak stand-in for a service of the result output that the runtime library
// references; the real definition, once built, takes precedence.
#include "MUtil.h"
__attribute__((weak)) void AddPred(double, double, int, int) {}
