// The exponential of systems without cycles from their triangular form,
// against the exact exponential of the same matrix t*H computed in MPFR
// (1200 bits, Taylor series with scaling and squaring): every entry of an
// accepted result within its promised relative bound, on a table of
// pharmacokinetic systems and on random ones; the refusals (cycles, rates
// joined through other states that are equal, non-finite or zero input,
// overflow, order above the limit).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ode/TriangularExponential.h"

namespace {

constexpr mpfr_prec_t kBits = 1200;

// exp(A) of the m x m column-major matrix A, entry by entry to far more than
// double precision: A / 2^s with a 1-norm below 2^-16 (a short series), its
// Taylor series until a term no longer changes the sum at kBits, then s
// squarings.
std::vector<double> ExactExponential(int m, const std::vector<double>& a) {
  const size_t mm = static_cast<size_t>(m) * m;
  std::vector<mpfr_t> x(mm), term(mm), sum(mm), tmp(mm);
  for (auto* v : {&x, &term, &sum, &tmp})
    for (auto& e : *v) mpfr_init2(e, kBits);
  mpfr_t acc, prod;
  mpfr_inits2(kBits, acc, prod, (mpfr_ptr) nullptr);
  double norm = 0;
  for (int j = 0; j < m; ++j) {
    double col = 0;
    for (int i = 0; i < m; ++i) col += std::fabs(a[i + j * m]);
    norm = std::max(norm, col);
  }
  int s = 0;
  while (std::ldexp(norm, -s) >= 0x1p-16) ++s;
  for (size_t k = 0; k < mm; ++k) {
    mpfr_set_d(x[k], a[k], MPFR_RNDN);
    mpfr_div_2si(x[k], x[k], s, MPFR_RNDN);
    mpfr_set_ui(term[k], 0, MPFR_RNDN);
    mpfr_set_ui(sum[k], 0, MPFR_RNDN);
  }
  for (int i = 0; i < m; ++i) {
    mpfr_set_ui(term[i + i * m], 1, MPFR_RNDN);
    mpfr_set_ui(sum[i + i * m], 1, MPFR_RNDN);
  }
  auto multiply = [&](std::vector<mpfr_t>& out, std::vector<mpfr_t>& l,
                      std::vector<mpfr_t>& r) {
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        mpfr_set_ui(acc, 0, MPFR_RNDN);
        for (int k = 0; k < m; ++k) {
          mpfr_mul(prod, l[i + k * m], r[k + j * m], MPFR_RNDN);
          mpfr_add(acc, acc, prod, MPFR_RNDN);
        }
        mpfr_set(out[i + j * m], acc, MPFR_RNDN);
      }
  };
  for (int n = 1; n < 2000; ++n) {
    multiply(tmp, term, x);
    bool negligible = true;
    for (size_t k = 0; k < mm; ++k) {
      mpfr_div_ui(term[k], tmp[k], static_cast<unsigned long>(n), MPFR_RNDN);
      if (!mpfr_zero_p(term[k]) &&
          mpfr_get_exp(term[k]) > -static_cast<mpfr_exp_t>(kBits) - 20) {
        negligible = false;
      }
      mpfr_add(sum[k], sum[k], term[k], MPFR_RNDN);
    }
    if (negligible) break;
  }
  for (int q = 0; q < s; ++q) {
    multiply(tmp, sum, sum);
    for (size_t k = 0; k < mm; ++k) mpfr_set(sum[k], tmp[k], MPFR_RNDN);
  }
  std::vector<double> out(mm);
  for (size_t k = 0; k < mm; ++k) out[k] = mpfr_get_d(sum[k], MPFR_RNDN);
  for (auto* v : {&x, &term, &sum, &tmp})
    for (auto& e : *v) mpfr_clear(e);
  mpfr_clears(acc, prod, (mpfr_ptr) nullptr);
  return out;
}

// Runs the triangular exponential of t*H (H given row by row) and, when it
// accepts, checks every entry against the exact exponential of A = t*H.
// An entry is held to kTriangularRelativeBound of the larger of its exact
// value and the same entry of exp(A+), A+ = A with every entry off the
// diagonal made positive: the sum over all flows of their magnitudes, which
// bounds what a relative change of the input's last bit can do to the entry
// (a sensitivity entry whose flows cancel cannot be known more closely from
// A in double precision). Entries below 1e-290 against 1e-300 absolutely.
// Returns whether it accepted.
bool CheckedExponential(int m, double t, const std::vector<double>& rows,
                        const std::string& what) {
  std::vector<double> h(static_cast<size_t>(m) * m), a(h.size()), plus(h.size());
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      h[i + j * m] = rows[i * m + j];
      a[i + j * m] = t * h[i + j * m];
      plus[i + j * m] = i == j ? a[i + j * m] : std::fabs(a[i + j * m]);
    }
  std::vector<double> got(h.size(), -7.0);
  if (!TriangularExponential(m, t, h.data(), m, got.data())) return false;
  const std::vector<double> want = ExactExponential(m, a);
  const std::vector<double> flows = ExactExponential(m, plus);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) {
      const double w = want[i + j * m], g = got[i + j * m];
      const double scale = std::max(std::fabs(w), flows[i + j * m]);
      const double tol = std::max(kTriangularRelativeBound * scale, 1e-300);
      EXPECT_LE(std::fabs(g - w), tol) << what << ": entry (" << i << ", " << j << ") is " << g
                                       << ", exactly " << w << ", flows " << flows[i + j * m];
    }
  return true;
}

// An oral one-compartment model: Aa, A1 and the constant slot of infusion
// rates (rate into Aa, rate into A1); with sensitivities by log Ka also
// dAa, dA1 (dAa' = -Ka dAa - Ka Aa, dA1' = Ka dAa - Ke dA1 + Ka Aa).
std::vector<double> Oral(double ka, double ke, double rAa, double rA1) {
  return {-ka, 0, rAa,  //
          ka, -ke, rA1,  //
          0, 0, 0};
}
std::vector<double> OralWithSensitivities(double ka, double ke) {
  return {-ka, 0, 0, 0, 0,   //
          ka, -ke, 0, 0, 0,  //
          0, 0, 0, 0, 0,     //
          -ka, 0, 0, -ka, 0,  //
          ka, 0, 0, ka, -ke};
}

// A transit chain: a constant infusion into the first of n compartments,
// each passing to the next at its rate, the last eliminated; the states in
// the order given by `order` (order[k] is the row of compartment k, the
// constant slot last).
std::vector<double> Transit(const std::vector<double>& rates, const std::vector<int>& order,
                            double infusion) {
  const int n = static_cast<int>(rates.size());
  const int m = n + 1;
  std::vector<double> rows(static_cast<size_t>(m) * m, 0.0);
  auto at = [&](int i, int j) -> double& { return rows[order[i] * m + order[j]]; };
  for (int k = 0; k < n; ++k) {
    at(k, k) = -rates[k];
    if (k > 0) at(k, k - 1) = rates[k - 1];
  }
  at(0, n) = infusion;
  return rows;
}

TEST(TriangularExponential, TableOfSystemsAgainstTheExactExponential) {
  const double inf = HUGE_VAL;
  const struct {
    const char* what;
    int m;
    double t;
    std::vector<double> rows;
    bool accepted;
  } cases[] = {
      {"oral dose, short step", 3, 0.25, Oral(1.5, 0.08, 0, 0), true},
      {"oral dose, a day", 3, 24, Oral(1.5, 0.08, 0, 0), true},
      {"oral dose, Aa all but gone", 3, 300, Oral(1.5, 0.08, 0, 0), true},
      {"infusion into A1", 3, 2, Oral(1.5, 0.08, 0, 1000), true},
      {"infusion into Aa, through A1", 3, 2, Oral(1.5, 0.08, 500, 0), true},
      {"infusion into both", 3, 7, Oral(0.9, 0.2, 30, 70), true},
      {"Ka close to Ke", 3, 5, Oral(0.1 * (1 + 1e-9), 0.1, 0, 0), true},
      {"Ka equal to Ke", 3, 5, Oral(0.1, 0.1, 0, 0), true},
      {"Ka near Ke by 1e-3", 3, 5, Oral(0.1001, 0.1, 0, 0), true},
      {"flip-flop", 3, 12, Oral(0.05, 0.9, 0, 0), true},
      {"growth", 3, 10, Oral(1.5, -0.3, 0, 0), true},
      {"sensitivities by log Ka", 5, 3, OralWithSensitivities(1.5, 0.08), true},
      {"five transit compartments, scrambled", 6, 4,
       Transit({2.0, 1.1, 0.7, 0.45, 0.2}, {3, 0, 5, 1, 4, 2}, 10), true},
      {"equal transit rates joined through others", 4, 4,
       Transit({1.0, 1.0, 1.0}, {0, 1, 2, 3}, 10), false},
      {"two compartments with return flow", 3, 1,
       {-2.0, 3.0, 0, 2.0, -3.0, 0, 0, 0, 0}, false},
      {"zero matrix", 2, 1, {0, 0, 0, 0}, false},
      {"not a number", 2, 1, {-1, 0, NAN, -2}, false},
      {"infinite step", 2, inf, {-1, 0, 1, -2}, false},
      {"overflow", 1, 1, {800}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckedExponential(c.m, c.t, c.rows, c.what), c.accepted) << c.what;
  }
  std::vector<double> big(11 * 11, 0.0), out(11 * 11);
  for (int i = 0; i < 11; ++i) big[i * 12] = -1.0;
  EXPECT_FALSE(TriangularExponential(11, 1.0, big.data(), 11, out.data()));
}

// Random systems without cycles (orders 1 to 10, random flows, rates from
// 1e-3 to 1e2 with either sign of growth, steps from 1e-2 to 1e2, states in
// random order): every accepted result is exact to its bound, and nearly
// all systems up to order 5 are accepted.
TEST(TriangularExponential, RandomSystemsAreExactWhenAccepted) {
  std::mt19937_64 gen(20261215);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int accepted = 0, acceptedSmall = 0;
  const int trials = 300;
  for (int trial = 0; trial < trials; ++trial) {
    const int m = 1 + trial % 10;
    std::vector<int> perm(m);
    for (int i = 0; i < m; ++i) perm[i] = i;
    std::shuffle(perm.begin(), perm.end(), gen);
    std::vector<double> rows(static_cast<size_t>(m) * m, 0.0);
    for (int i = 0; i < m; ++i) {
      const double rate = std::pow(10.0, -3 + 5 * unit(gen));
      rows[perm[i] * m + perm[i]] = unit(gen) < 0.1 ? 0.1 * rate : -rate;
      for (int j = 0; j < i; ++j) {
        if (unit(gen) < 0.4) rows[perm[i] * m + perm[j]] = std::pow(10.0, -2 + 4 * unit(gen));
      }
    }
    const double t = std::pow(10.0, -2 + 4 * unit(gen));
    if (CheckedExponential(m, t, rows, "random system " + std::to_string(trial))) {
      ++accepted;
      if (m <= 5) ++acceptedSmall;
    }
  }
  // Refusals come from rates within about 1e-3 of each other (in units of
  // the step) joined through other states, which crowd in as the order
  // grows, and from overflow.
  EXPECT_GE(acceptedSmall, trials / 2 * 9 / 10);
  EXPECT_GE(accepted, trials / 2);
}

}  // namespace
