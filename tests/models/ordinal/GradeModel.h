#pragma once
// The proportional-odds (cumulative logit) model of a grade 0 to 3, for the
// model ordinal: with the linear predictor L and increasing cut-points c1,
// c2, c3, P(grade >= k) = F(L - c_k), F the logistic function.
//
// With a = L - c_y and b = L - c_(y+1) (c_0 = -inf, c_4 = +inf),
//   P(grade = y) = F(a) - F(b) = F(a) F(-b) (1 - exp(-(c_(y+1) - c_y))),
// so log P(grade = y) is a sum of three terms that stay accurate however
// far L lies in either tail (a difference F(a) - F(b) of two numbers near 1
// would lose every digit there); and
//   d log P / dL = F(-a) - F(b),
// F(-a) being 0 for the lowest grade and F(b) 0 for the highest.
#include <cmath>

namespace ordinal {

constexpr int kGrades = 4;

struct Cuts {
  double c1, c2, c3;
};

// F(x) = 1/(1 + exp(-x)), and log F(x), without overflow or cancellation.
inline double Logistic(double x) {
  if (x >= 0) return 1 / (1 + std::exp(-x));
  const double e = std::exp(x);
  return e / (1 + e);
}
inline double LogLogistic(double x) {
  return x >= 0 ? -std::log1p(std::exp(-x)) : x - std::log1p(std::exp(x));
}

// A whole number 0 to 3.
inline bool IsGrade(double y) { return y >= 0 && y <= kGrades - 1 && y == std::floor(y); }

// log P(grade = y | L) and its derivative by L; y a grade (IsGrade).
struct GradeTerm {
  double ll, dLin;
};
inline GradeTerm GradeLogLikelihood(int y, double lin, const Cuts& c) {
  const double cut[kGrades - 1] = {c.c1, c.c2, c.c3};
  GradeTerm r{0, 0};
  if (y > 0) {  // the factor F(a)
    const double a = lin - cut[y - 1];
    r.ll += LogLogistic(a);
    r.dLin += Logistic(-a);
  }
  if (y < kGrades - 1) {  // the factor F(-b)
    const double b = lin - cut[y];
    r.ll += LogLogistic(-b);
    r.dLin -= Logistic(b);
  }
  if (y > 0 && y < kGrades - 1) r.ll += std::log(-std::expm1(-(cut[y] - cut[y - 1])));
  return r;
}

// P(grade >= k) for k = 1, 2, 3, the expected grade and its variance given L,
// and their derivatives by L. E[grade] = sum_k P(grade >= k) and
// E[grade^2] = sum_k (2k - 1) P(grade >= k); dF(x)/dx = F(x) F(-x).
struct Moments {
  double atLeast[kGrades - 1];
  double mean, variance, dMean, dVariance;
};
inline Moments GradeMoments(double lin, const Cuts& c) {
  const double cut[kGrades - 1] = {c.c1, c.c2, c.c3};
  Moments m{{0, 0, 0}, 0, 0, 0, 0};
  double second = 0, dSecond = 0;
  for (int k = 1; k < kGrades; ++k) {
    const double x = lin - cut[k - 1];
    const double p = Logistic(x), dp = p * Logistic(-x);
    m.atLeast[k - 1] = p;
    m.mean += p;
    m.dMean += dp;
    second += (2 * k - 1) * p;
    dSecond += (2 * k - 1) * dp;
  }
  m.variance = second - m.mean * m.mean;
  if (m.variance < 0) m.variance = 0;  // rounding, with every P(grade >= k) near 0 or 1
  m.dVariance = dSecond - 2 * m.mean * m.dMean;
  return m;
}

// The grade whose cumulative probabilities bracket a uniform u: the number
// of k with u < P(grade >= k) (inversion of one uniform).
inline int DrawGrade(const Moments& m, double u) {
  int y = 0;
  for (int k = 0; k < kGrades - 1; ++k) y += u < m.atLeast[k];
  return y;
}

}  // namespace ordinal
