// Units texts, cached elementary functions and small vector / matrix
// operations of the model runtime library.
#include <cmath>
#include <cstdio>
#include <string>

#include "MUtil.h"

// ---------------------------------------------------------------- units

namespace {
// Rotating text buffers. Each is a growable string, so a units text built
// from the data file's units line is held whole, whatever its length.
std::string g_buffer[kUnitsBufferCount];
int g_iWhichBuffer = 0;

std::string& NextBuffer() {
  std::string& b = g_buffer[g_iWhichBuffer];
  g_iWhichBuffer = (g_iWhichBuffer + 1) % kUnitsBufferCount;
  b.clear();
  return b;
}

bool Empty(const char* s) { return s == nullptr || *s == '\0'; }

const char* Store(std::string text) {
  std::string& b = NextBuffer();
  b = std::move(text);
  return b.c_str();
}
}  // namespace

char* _GetBuffer() {
  // An emptied text with room for kUnitsBufferSize chars (terminator
  // included) that the caller may write into.
  std::string& b = NextBuffer();
  b.assign(kUnitsBufferSize, '\0');
  return &b[0];
}

const char* __NumberString(double x) {
  char tmp[64];
  std::snprintf(tmp, sizeof tmp, "%.15g", x);  // at most 24 chars
  return Store(tmp);
}

const char* _units_Mul(const char* a, const char* b) {
  if (Empty(a) || Empty(b)) return Store(std::string());
  return Store(std::string(a) + "*" + b);
}

const char* _units_Div(const char* a, const char* b) {
  if (Empty(a) || Empty(b)) return Store(std::string());
  return Store(std::string(a) + "/(" + b + ")");
}

const char* _units_Exp(const char* a) {
  if (Empty(a)) return Store(std::string());
  return Store("exp(" + std::string(a) + ")");
}

const char* _units_Log(const char* a) {
  if (Empty(a)) return Store(std::string());
  return Store("log(" + std::string(a) + ")");
}

// --------------------------------------------------------------- caches

double _log_cached(double x, double* xSlot, double* resSlot) {
  if (x != *xSlot) {
    *xSlot = x;
    *resSlot = std::log(x);
  }
  return *resSlot;
}

double _ln_cached(double x, double* xSlot, double* resSlot) {
  return _log_cached(x, xSlot, resSlot);
}

namespace {
double g_logCacheX = 1, g_logCacheRes = 0;
double g_lgammCacheX = 1, g_lgammCacheRes = 0;
bool g_lgammCacheSet = false;
}  // namespace

double _log_cached(double x) { return _log_cached(x, &g_logCacheX, &g_logCacheRes); }

double _pow_cached(double a, double p, double* aSlot, double* pSlot,
                   double* resSlot) {
  if (a == *aSlot && p == *pSlot) return *resSlot;
  if (p == 0) return 1;
  if (a == 0) return 0;
  *aSlot = a;
  *pSlot = p;
  *resSlot = std::pow(a, p);
  return *resSlot;
}

double _lgamm_cached(double x) {
  if (!g_lgammCacheSet || x != g_lgammCacheX) {
    g_lgammCacheX = x;
    g_lgammCacheRes = lgamm(x);
    g_lgammCacheSet = true;
  }
  return g_lgammCacheRes;
}

double ln(double x) { return std::log(x); }
double logfl(double x) { return std::log(x > _logFloor ? x : _logFloor); }

// ------------------------------------------------------ vectors, matrices

void _VecAddTo(int n, double* x, double* y) {
  for (int i = 0; i < n; ++i) y[i] += x[i];
}

void _MatMulTo(int n, int m, double* A, int k, double* B, double* C) {
  // C (n x k) = A (n x m) * B (m x k), column-major. The small square cases
  // are the same sums written out.
  if (n == m && m == k && n >= 1 && n <= 4) {
    switch (n) {
      case 1:
        C[0] = A[0] * B[0];
        return;
      case 2:
        C[0] = A[0] * B[0] + A[2] * B[1];
        C[1] = A[1] * B[0] + A[3] * B[1];
        C[2] = A[0] * B[2] + A[2] * B[3];
        C[3] = A[1] * B[2] + A[3] * B[3];
        return;
      default:
        break;  // 3 and 4: the loop below computes the same sums in order
    }
  }
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int l = 0; l < m; ++l) s += A[i + l * n] * B[l + j * m];
      C[i + j * n] = s;
    }
}
