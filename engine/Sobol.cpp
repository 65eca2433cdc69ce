// Initialisation and stepping of the Sobol sequence, its scrambling
// matrices and the scrambling generator uni.
#include <cmath>

#include "engine/FortranStop.h"
#include "engine/Sobol.h"

namespace {

// State of uni: lags 24 and 10, carry 0 or 2^-24.
struct UniState {
  // Entries 1 to 24 form the ring; entry 0 is a filler, since i and j run from 24 down to 1.
  double seeds[25] = {0,         0.8804418, 0.2694365, 0.0367681, 0.4068699, 0.4554052,
                      0.2880635, 0.1463408, 0.2390333, 0.6407298, 0.1755283, 0.7132940,
                      0.4913043, 0.2979918, 0.1396858, 0.3589528, 0.5254809, 0.9857749,
                      0.4612127, 0.2196441, 0.7848351, 0.4096100, 0.9807353, 0.2689915,
                      0.5140357};
  int i = 24, j = 10;
  double carry = 0;
};
UniState uniState;

const int kTau[13] = {0, 0, 1, 3, 5, 8, 11, 15, 19, 23, 27, 31, 35};

// Parity of the first three decimals read as an integer: 0.4375 gives 437, so the bit is 1.
int DrawBit() { return ((int)(uni() * 1000.0)) % 2; }

// Digit p (1 = most significant) of a numerator of d digits.
long long Digit(long long v, int d, int p) { return (v >> (d - p)) & 1; }

int Parity(unsigned long long v) {
  int n = 0;
  while (v) {
    n ^= 1;
    v &= v - 1;
  }
  return n;
}

// The direction numbers of the plain sequence, as numerators of maxcol
// digits.
void DirectionNumbers(int s, int maxcol, long long v[40][32]) {
  for (int j = 1; j <= maxcol; ++j) v[0][j] = 1;
  for (int i = 2; i <= s; ++i) {
    const int poly = bdsobl.poly[i];
    int m = 0;
    // The degree m is the position of the leading bit: 11 is 1011 in binary, so m = 3.
    for (int k = poly >> 1; k; k >>= 1) ++m;
    int includ[9] = {};
    for (int k = 1; k <= m; ++k) includ[k] = (poly >> (m - k)) & 1;
    for (int j = 1; j <= m && j <= 31; ++j) v[i - 1][j] = bdsobl.vinit[i][j];
    for (int j = m + 1; j <= maxcol; ++j) {
      long long newv = v[i - 1][j - m];
      long long l = 1;
      // Combines the m previous columns: for dimension 3, poly is 7, m = 2 and the first two
      // columns are 1, so column 3 is 1 ^ 2 ^ 4 = 7.
      for (int k = 1; k <= m; ++k) {
        l *= 2;
        if (includ[k]) newv ^= l * v[i - 1][j - k];
      }
      v[i - 1][j] = newv;
    }
  }
  // Brings the columns to the common denominator 2^maxcol: with maxcol = 4, a 3 in column 2
  // becomes 12, that is 12/16.
  for (int i = 1; i <= s; ++i)
    for (int j = 1; j <= maxcol; ++j) v[i - 1][j] <<= (maxcol - j);
}

// Owen-type: digit p of sv(i, j) is the parity of row p of L and v(i, j).
void OwenScramble(int s, int maxcol, int max, long long v[40][32], long long sv[40][32],
                  int* shift) {
  static int lsm[40][32];
  // gncrml takes the dimension and maxcol from bdsobl, so insobl has to set both before this call.
  gncrml(&max, lsm, shift);
  for (int i = 0; i < s; ++i)
    for (int j = 1; j <= maxcol; ++j) {
      long long t = 0;
      for (int p = 1; p <= max; ++p)
        t |= (long long)Parity((unsigned long long)(lsm[i][p] & v[i][j])) << (max - p);
      sv[i][j] = t;
    }
}

// Faure-Tezuka: column j becomes C x U(:, j), the shift C x u, with C the
// maxx x maxcol digit matrix of dimension i.
void FaureTezukaScramble(int s, int maxcol, int maxx, bool combine, long long c[40][32],
                         long long sv[40][32], int* shift) {
  static int usm[32][32];
  static int ushift[32];
  gncrmu(usm, ushift);
  for (int i = 0; i < s; ++i) {
    long long newShift = 0;
    for (int row = 1; row <= maxx; ++row) {
      int bit = 0;
      for (int p = 1; p <= maxcol; ++p) bit ^= (int)Digit(c[i][p], maxx, row) & ushift[p];
      newShift |= (long long)bit << (maxx - row);
    }
    for (int pp = 1; pp <= maxcol; ++pp) {
      long long t = 0;
      for (int row = 1; row <= maxx; ++row) {
        int bit = 0;
        for (int p = 1; p <= maxcol; ++p) bit ^= (int)Digit(c[i][p], maxx, row) & usm[p][pp];
        t |= (long long)bit << (maxx - row);
      }
      sv[i][pp] = t;
    }
    // With both scramblings, shift already holds the Owen-type digits; the two shifts add modulo
    // 2, digit by digit.
    shift[i] = (int)(combine ? (newShift ^ shift[i]) : newShift);
  }
}

}  // namespace

double uni() {
  UniState& u = uniState;
  double r = u.seeds[u.i] - u.seeds[u.j] - u.carry;
  // A negative difference borrows 1, and the borrow is paid back as 2^-24 at the next call.
  if (r < 0.0) {
    r += 1.0;
    u.carry = 5.9604644775390625e-08;  // 2^-24
  } else {
    u.carry = 0.0;
  }
  // The new value replaces the oldest one, then both positions step down; 1 wraps to 24 because
  // (25 - 1) % 24 is 0.
  u.seeds[u.i] = r;
  u.i = 24 - ((25 - u.i) % 24);
  u.j = 24 - ((25 - u.j) % 24);
  return r;
}

void gncrml(int* max, int lsm[40][32], int* shift) {
  const int maxcol = bdsobl.maxcol;
  for (int p = 0; p < bdsobl.s; ++p) {
    shift[p] = 0;
    for (int i = *max; i >= 1; --i) {
      shift[p] += DrawBit() << (*max - i);
      int row = 0;
      for (int j = maxcol; j >= 1; --j) {
        // Ones on the diagonal and zeros to its right keep the leading square block invertible.
        // Bits are drawn only left of the diagonal, so another loop order would hand the
        // generator's bits to other places.
        const int bit = j == i ? 1 : (j < i ? DrawBit() : 0);
        row |= bit << (maxcol - j);
      }
      lsm[p][i] = row;
    }
  }
}

void gncrmu(int usm[32][32], int* ushift) {
  const int maxcol = bdsobl.maxcol;
  for (int i = 1; i <= maxcol; ++i) {
    ushift[i] = DrawBit();
    for (int j = 1; j <= maxcol; ++j) usm[i][j] = j == i ? 1 : (j > i ? DrawBit() : 0);
  }
}

void insobl(bool* flag, int* dimen, int* atmost, int* taus, double* quasi, int* max,
            int* iflag) {
  Bdsobl& b = bdsobl;
  b.s = *dimen;
  flag[0] = *dimen >= 1 && *dimen <= 40;
  flag[1] = *atmost >= 1 && *atmost <= 1073741823;
  if (!flag[0] || !flag[1]) return;
  const int s = *dimen;
  *taus = s <= 13 ? kTau[s - 1] : -1;
  int maxcol = 0;
  // Counts the binary digits of atmost: 1000 needs 10. The limit of 2^30 - 1 keeps maxcol within
  // the 31 columns of b.sv.
  for (int i = *atmost; i; i >>= 1) ++maxcol;
  b.maxcol = maxcol;

  static long long v[40][32], sv[40][32];
  for (auto& row : v)
    for (long long& e : row) e = 0;
  DirectionNumbers(s, maxcol, v);
  int shift[40] = {};
  int maxx = maxcol;
  const int mode = *iflag;
  if (mode == 1 || mode == 3) {
    OwenScramble(s, maxcol, *max, v, sv, shift);
    maxx = *max;
  } else {
    for (int i = 0; i < s; ++i)
      for (int j = 1; j <= maxcol; ++j) sv[i][j] = v[i][j];
  }
  if (mode == 2 || mode == 3) {
    // A copy is needed because FaureTezukaScramble overwrites sv while it still reads c.
    static long long c[40][32];
    for (int i = 0; i < s; ++i)
      for (int j = 1; j <= maxcol; ++j) c[i][j] = mode == 2 ? v[i][j] : sv[i][j];
    maxx = mode == 2 ? maxcol : *max;
    FaureTezukaScramble(s, maxcol, maxx, mode == 3, c, sv, shift);
  }
  for (int i = 0; i < s; ++i)
    for (int j = 1; j <= maxcol; ++j) b.sv[i][j - 1] = (int)sv[i][j];
  // The scale follows maxx, not maxcol, because Owen-type scrambling makes numerators of max
  // digits.
  b.recipd = std::ldexp(1.0, -maxx);
  b.count = 0;
  // The first point is the shift alone, hence the origin when no scrambling is asked for.
  for (int i = 0; i < s; ++i) {
    b.lastq[i] = shift[i];
    quasi[i] = b.lastq[i] * b.recipd;
  }
}

void gosobl(double* quasi) {
  Bdsobl& b = bdsobl;
  // l is one more than the number of trailing one bits of count: counts 0, 1, 2, 3 give 1, 2, 1,
  // 3. In this Gray code order a step uses a single column, so one exclusive or per dimension
  // makes the next point.
  int l = 1;
  for (int i = b.count; i & 1; i >>= 1) ++l;
  // With maxcol = 3, count 7 gives l = 4 and stops. A sequence never initialised has maxcol 0 and
  // stops at its first call.
  if (l > b.maxcol) FortranStop(" TOO MANY CALLS ON GOSOBL");
  // A refused initialisation leaves its dimension in s; the table holds 40.
  const int s = b.s < 40 ? b.s : 40;
  for (int i = 0; i < s; ++i) {
    b.lastq[i] ^= b.sv[i][l - 1];
    quasi[i] = b.lastq[i] * b.recipd;
  }
  b.count += 1;
}

void getsobolcount(int* n) { *n = bdsobl.count; }
