// Checks of numeric option values against the option's kind and range.
#include "driver/OptionValues.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Decides whether the text of a numeric value meets its rule, and words the rule for a refusal.
// Accepts passes the text through one of two strict readers and hands the number to AcceptsValue
// for the range, while DescribeFor looks at the refused value before Describe writes the phrase.
// The readers store their result only on success, so the caller's variable is unchanged after
// false.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Number(double v) {
  char text[40];
  // Fifteen significant digits print the int limits in full, as 2147483647, where a plain %g would
  // give 2.14748e+09.
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

bool ReadWholeNumber(const char* text, long long& value) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  // The sign is consumed here and no blank is skipped after it, so "- 5" fails at the digit test
  // below.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  unsigned long long v = 0;
  const unsigned long long limit = 9223372036854775807ULL;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (unsigned)(*p - '0');
    if (v > limit) return false;
  }
  while (IsBlank(*p)) ++p;
  if (*p) return false;
  value = negative ? -(long long)v : (long long)v;
  return true;
}

bool ReadRealNumber(const char* text, double& value) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  // strtod also reads "nan", "inf" and hexadecimal numbers: only the decimal
  // forms count here.
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  if (!((*q >= '0' && *q <= '9') || *q == '.')) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(p, &end);
  // q stands past the sign, so -0x10 is refused as well as 0x10; a lone "." passes the
  // first-character test but leaves end at p.
  if (end == p || (q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))) return false;
  while (IsBlank(*end)) ++end;
  if (*end || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string NumberRule::Describe() const {
  const bool hasLo = lo != -kNone, hasHi = hi != kNone;
  if (kind == kWhole) {
    if (hasLo && hasHi && hi - lo == 1)
      return Number(lo) + " or " + Number(hi);
    if (hasLo && hasHi)
      return "a whole number from " + Number(lo) + " to " + Number(hi);
    if (hasLo) return "a whole number of at least " + Number(lo);
    return "a whole number";
  }
  if (kind == kReal) {
    const std::string upTo = hasHi ? (hiOpen ? " and less than " : " and at most ") + Number(hi)
                                   : std::string();
    if (hasLo && loOpen) return "a number greater than " + Number(lo) + upTo;
    if (hasLo && hasHi && !hiOpen) return "a number from " + Number(lo) + " to " + Number(hi);
    if (hasLo) return "a number of at least " + Number(lo) + upTo;
    if (hasHi) return std::string(hiOpen ? "a number less than " : "a number of at most ") +
                      Number(hi);
    return "a number";
  }
  return "a value";
}

std::string NumberRule::DescribeFor(double given) const {
  const double intLo = -2147483648.0, intHi = 2147483647.0;
  if (kind != kWhole || !(given < intLo || given > intHi)) return Describe();
  // Missing or wider bounds are cut to the int limits, so both ends can be named: Whole(1)
  // refusing 3000000000 says "a whole number from 1 to 2147483647".
  return Whole(lo > intLo ? lo : intLo, hi < intHi ? hi : intHi).Describe();
}

std::string NumberRule::DescribeFor(const char* given) const {
  // Blanks, a sign and digits, however many: a whole number, whatever its
  // size.
  const char* p = given;
  while (IsBlank(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  const bool whole = p > digits;
  while (IsBlank(*p)) ++p;
  if (!whole || *p) return Describe();
  long long n = 0;
  // Text of this shape fails the reader only by its size, so a huge number of the same sign takes
  // its place and leads to the int-range wording.
  if (!ReadWholeNumber(given, n)) return DescribeFor(negative ? -1e300 : 1e300);
  return DescribeFor((double)n);
}

bool NumberRule::Accepts(const char* text) const {
  if (kind == kAny) return true;
  double v = 0;
  if (kind == kWhole) {
    long long n = 0;
    if (!ReadWholeNumber(text, n)) return false;
    v = (double)n;
  } else if (!ReadRealNumber(text, v)) {
    return false;
  }
  return AcceptsValue(v);
}

bool NumberRule::AcceptsValue(double v) const {
  if (kind == kAny) return true;
  if (kind == kWhole) {
    if (v != std::floor(v)) return false;
    // Without a range of its own a whole number still has to fit an int.
    const double intLo = -2147483648.0, intHi = 2147483647.0;
    if (v < intLo || v > intHi) return false;
  }
  if (loOpen ? !(v > lo) : v < lo) return false;
  // A NaN fails both comparisons here, so it is refused whether the upper bound is open or not.
  return hiOpen ? v < hi : v <= hi;
}
