// The engine-side forms of the correctly rounded functions: arguments by
// reference, as the engine calls them (log_rn_arr_ takes its count by value).
// They call the process's log, exp and pow, which are the correctly rounded
// ones (driver/CrMath.cpp).
#include <math.h>

#include "engine/EngineRoutines.h"

double log_rn_(double* x) { return log(*x); }

double exp_rn_(double* x) { return exp(*x); }

double pow_rn_(double* x, double* y) { return pow(*x, *y); }

double pow_(double* x, double* y) { return pow_rn_(x, y); }

void log_rn_arr_(double* out, double* in, int n) {
  for (int i = 0; i < n; ++i) out[i] = log(in[i]);
}

void log_arr_(double* out, double* in, int* n) { log_rn_arr_(out, in, *n); }
