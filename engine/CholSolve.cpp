// Triangular solves with the lower Cholesky factor held in the lower
// triangle of an n x n matrix (column by column).
#include "engine/EngineRoutines.h"

void lsolve(int* n, double* a, double* x, double* b) {
  const long long nn = *n;
  for (long long i = 0; i < nn; ++i) {
    double s = b[i];
    for (long long j = 0; j < i; ++j) s -= a[i + j * nn] * x[j];
    x[i] = s / a[i + i * nn];
  }
}

// x and y may be the same array: y(i) is read before x(i) is written and
// only x(j), j > i, is read after.
void ltsolve(int* n, double* a, double* x, double* y) {
  const long long nn = *n;
  for (long long i = nn - 1; i >= 0; --i) {
    double s = y[i];
    for (long long j = i + 1; j < nn; ++j) s -= a[j + i * nn] * x[j];
    x[i] = s / a[i + i * nn];
  }
}

void cholsolve(int* n, double* a, double* x, double* b) {
  lsolve(n, a, x, b);
  ltsolve(n, a, x, x);
}
