#include "driver/Random.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kModulus = 1000000000;  // 1e9
constexpr int32_t kSeedConstant = 161803398;

// The generator's whole state: table ma[1..55] (index 0 unused here, kept so
// that the indexes read as in the algorithm), then inext and inextp.
struct Dran3State {
  int32_t ma[56];
  int32_t inext;
  int32_t inextp;
};
Dran3State g_state = {};  // all zero until the first seeding

// Normal-deviate cache of GetNormal.
double g_norm[2] = {0.0, 0.0};
int g_iBuf = 0;

constexpr double kTwoPi = 6.283185307179586;

void Seed(int32_t idum) {
  // |idum| of the most negative int does not fit in 32 bits: do the
  // arithmetic in 64 bits, which gives the mathematically meant value.
  const int64_t mag = idum < 0 ? -static_cast<int64_t>(idum) : idum;
  int64_t mj64 = kSeedConstant - mag;
  if (mj64 < 0) mj64 = -mj64;
  int32_t mj = static_cast<int32_t>(mj64 % kModulus);
  int32_t* ma = g_state.ma;
  ma[55] = mj;
  int32_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    const int ii = (21 * i) % 55;
    ma[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += kModulus;
    mj = ma[ii];
  }
  for (int pass = 0; pass < 4; ++pass) {
    for (int i = 1; i <= 55; ++i) {
      ma[i] -= ma[1 + ((i + 30) % 55)];
      if (ma[i] < 0) ma[i] += kModulus;
    }
  }
  g_state.inext = 0;
  g_state.inextp = 31;
}

double Draw() {
  if (++g_state.inext == 56) g_state.inext = 1;
  if (++g_state.inextp == 56) g_state.inextp = 1;
  int32_t mj = g_state.ma[g_state.inext] - g_state.ma[g_state.inextp];
  if (mj < 0) mj += kModulus;
  g_state.ma[g_state.inext] = mj;
  return mj * 1e-9 + 5e-10;
}

// One Box-Muller deviate from two fresh draws, cosine half.
double CosineDeviate(int& idum) {
  const double u1 = dran3(idum);
  const double u2 = dran3(idum);
  return std::sqrt(-2.0 * std::log(u2)) * std::cos(kTwoPi * u1);
}

}  // namespace

double dran3(int& idum) {
  if (idum < 0) {
    Seed(idum);
    idum = 1;
  }
  return Draw();
}

double dran3_norm(int& idum) { return CosineDeviate(idum); }

void dran3_multinorm(int& idum, const int& n, const double* L, double* v) {
  if (n <= 0) return;
  for (int j = 0; j < n; ++j) v[j] = 0.0;
  for (int i = 0; i < n; ++i) {
    const double z = CosineDeviate(idum);
    const double* col = L + static_cast<std::ptrdiff_t>(i) * n;
    for (int j = i; j < n; ++j) v[j] += col[j] * z;
  }
}

void dran3get(int* s) {
  for (int i = 0; i < 55; ++i) s[i] = g_state.ma[i + 1];
  s[55] = g_state.inext;
  s[56] = g_state.inextp;
}

void dran3set(const int* s) {
  for (int i = 0; i < 55; ++i) g_state.ma[i + 1] = s[i];
  // Guard the indexes so that a damaged saved state cannot index outside
  // the table; a state saved by dran3get is always in range.
  g_state.inext = (s[55] >= 0 && s[55] <= 55) ? s[55] : 0;
  g_state.inextp = (s[56] >= 0 && s[56] <= 55) ? s[56] : 31;
}

void SetRandomSeed(int seed) {
  int idum = seed > 0 ? -seed : seed;
  (void)dran3(idum);
  const int discards = (seed & 63) * 17;
  for (int i = 0; i < discards; ++i) (void)GetUniform();
}

double GetUniform() {
  int idum = 1;
  double u;
  do {
    u = dran3(idum);
  } while (u == 0.0);
  return u;
}

double GetNormal() {
  if (--g_iBuf >= 0) return g_norm[g_iBuf];
  const double u1 = GetUniform();
  const double u2 = GetUniform();
  const double r = std::sqrt(-2.0 * std::log(u2));
  const double a = kTwoPi * u1;
  g_norm[0] = r * std::cos(a);
  g_norm[1] = r * std::sin(a);
  g_iBuf = 1;
  return g_norm[1];
}

void ResetNormalSamplerCounter() { g_iBuf = 0; }
