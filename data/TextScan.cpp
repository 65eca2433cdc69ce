/*
 * Recognises one token at a time in NUL-terminated text and moves the caller's cursor past it. The
 * cursor's type picks the family: a const char* gets the scanners that skip "#" comments, a char*
 * those that don't. Each scanner skips blanks first, so after a failed attempt the cursor usually
 * rests on the first significant character and another scanner can be tried there. The buffer
 * forms run the std::string forms on a copy of the cursor and commit it only when the token fits.
 * The two families convert numbers in different ways.
 */
#include "data/TextScan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mutil/MissingValue.h"

int bAllowUnderscore = 1;

namespace {

// Plain ASCII tests: the standard ones depend on the locale and are
// undefined for negative chars.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUnderscoreLetter(char c) { return c == '_' && bAllowUnderscore; }
bool IsIdChar(char c) { return IsLetter(c) || IsDigit(c) || IsUnderscoreLetter(c); }

// Punctuation that may stand in an unquoted column name.
bool IsColNamePunct(char c) {
  // strchr also finds the terminating NUL of its list, so without the first test the end of the
  // text would count as punctuation and the loop in SeeId would run past it.
  return c != '\0' && std::strchr("_@!$%&*+-./<=>?^", c) != nullptr;
}

// Copies a token into a caller's buffer when it fits with its NUL.
int CopyOut(const std::string& token, char* buf, size_t size) {
  if (!buf || size == 0 || token.size() + 1 > size) return 0;
  std::memcpy(buf, token.c_str(), token.size() + 1);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- first family

const char* ScanWhite(const char*& p) {
  // Loops because a comment may be followed by more blanks or another comment; a comment on the
  // last line ends at the NUL, which is never passed.
  for (;;) {
    while (IsBlank(*p)) p++;
    if (*p != '#') break;
    while (*p && *p != '\n') p++;
    if (*p == '\n') p++;
  }
  return p;
}

int SeeChar(const char*& p, char c) {
  ScanWhite(p);
  if (*p == '\0' || *p != c) return 0;
  p++;
  return 1;
}

int SeeChar(const char*& p, char c1, char c2) {
  ScanWhite(p);
  // The two characters must be adjacent: blanks are skipped before the first only.
  if (*p == '\0' || *p != c1 || p[1] == '\0' || p[1] != c2) return 0;
  p += 2;
  return 1;
}

int SeeWord(const char*& p, const char* word) {
  ScanWhite(p);
  size_t n = std::strlen(word);
  if (n == 0 || std::strncmp(p, word, n) != 0) return 0;
  // The word must end here: "ss" is found in "ss(" but not in "ss1". When strncmp matched, p[n] is
  // at most the terminating NUL, so reading it stays within the text.
  if (IsIdChar(p[n])) return 0;
  p += n;
  return 1;
}

int SeeId(const char*& p, std::string& out, int mode) {
  ScanWhite(p);
  const char* q = p;
  // A quoted name is taken raw, without escapes, and must close on its own line; "" gives an empty
  // name and still counts as read.
  if (mode == 1 && *q == '"') {
    q++;
    const char* start = q;
    while (*q && *q != '"' && *q != '\r' && *q != '\n') q++;
    if (*q != '"') return 0;  // not closed: cursor stays on the quote
    out.assign(start, q - start);
    p = q + 1;
    return 1;
  }
  // Digits may follow but not start an unquoted name. Since "-", "+" and "." are allowed, "a-b" is
  // one name here, while mode 0 stops after "a".
  if (mode == 1) {
    if (!(IsLetter(*q) || IsColNamePunct(*q))) return 0;
    while (IsLetter(*q) || IsDigit(*q) || IsColNamePunct(*q)) q++;
  } else {
    if (!(IsLetter(*q) || IsUnderscoreLetter(*q))) return 0;
    while (IsIdChar(*q)) q++;
  }
  out.assign(p, q - p);
  p = q;
  return 1;
}

int SeeId(const char*& p, char* buf, size_t size, int mode) {
  const char* q = p;
  std::string token;
  if (!SeeId(q, token, mode)) {
    p = q;
    return 0;
  }
  if (!CopyOut(token, buf, size)) {
    ScanWhite(p);  // too long for the buffer: as if no token were there
    return 0;
  }
  p = q;
  return 1;
}

int SeeString(const char*& p, std::string& out) {
  ScanWhite(p);
  if (*p != '"') return 0;
  const char* q = p + 1;
  // Collected apart from out, so that an unclosed string leaves out as it was. Line breaks are
  // taken as content; only the NUL ends the search for the closing quote.
  std::string text;
  for (;;) {
    if (*q == '\0') return 0;
    if (*q == '"') break;
    if (*q == '\\') {
      q++;
      if (*q == '\0') return 0;
    }
    text += *q++;
  }
  out = text;
  p = q + 1;
  return 1;
}

int SeeString(const char*& p, char* buf, size_t size) {
  const char* q = p;
  std::string token;
  if (!SeeString(q, token)) {
    p = q;
    return 0;
  }
  if (!CopyOut(token, buf, size)) {
    ScanWhite(p);
    return 0;
  }
  p = q;
  return 1;
}

int SeeNum(const char*& p, double& value, bool dataMode, NumberFlaw* flaw) {
  if (flaw) *flaw = NumberFlaw::kNone;
  ScanWhite(p);
  const char* q = p;
  if (*q == '.' && !IsDigit(q[1])) {
    p = q + 1;
    value = MISSING_VALUE;
    return 1;
  }
  // "NA" counts in either case, but only as a whole word, so "NAME" is not taken for a missing
  // value.
  if ((*q == 'N' || *q == 'n') && (q[1] == 'A' || q[1] == 'a') &&
      !IsIdChar(q[2])) {
    p = q + 2;
    value = MISSING_VALUE;
    return 1;
  }
  // Short plain decimals are converted at once: a mantissa of at most 15
  // digits and a power of ten of at most 22 are both exact doubles, so one
  // division rounds correctly and gives the library's result. Any other
  // number goes to the library conversion as the text read, without the
  // digit-group commas of data mode.
  const char* const start = q;
  std::uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  bool commas = false, nonzero = false;
  auto digit = [&](char c) {
    // Stops adding after 16 digits, which still fit in 64 bits, while digits counts on and sends
    // longer numbers to the library conversion.
    if (digits < 16) mantissa = mantissa * 10 + (std::uint64_t)(c - '0');
    nonzero |= c != '0';
    ++digits;
  };
  // Only a minus is accepted as a sign; "+5" is not read as a number.
  const bool negative = *q == '-';
  if (negative) q++;
  if (IsDigit(*q)) {
    // The grouping is not checked: in data mode "1,234.5" and "12,34.5" both give mantissa 12345
    // with one fraction digit, hence 1234.5.
    while (IsDigit(*q) || (dataMode && *q == ',')) {
      if (*q != ',')
        digit(*q);
      else
        commas = true;
      q++;
    }
    if (*q == '.') {
      q++;
      while (IsDigit(*q)) {
        digit(*q);
        ++fraction;
        ++q;
      }
    }
  } else if (*q == '.' && IsDigit(q[1])) {
    q++;
    while (IsDigit(*q)) {
      digit(*q);
      ++fraction;
      ++q;
    }
  } else {
    return 0;  // cursor stays at the start, on a lone "-" too
  }
  bool exponent = false, bareExponent = false;
  if (*q == 'e' || *q == 'E') {
    exponent = true;
    q++;
    if (*q == '+' || *q == '-') q++;
    bareExponent = !IsDigit(*q);
    while (IsDigit(*q)) q++;
  }
  static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                                  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17,
                                  1e18, 1e19, 1e20, 1e21, 1e22};
  if (!exponent && digits <= 15 && fraction <= 22) {
    // For "-12.50" the mantissa is 1250 and fraction 2: 1250 / 100 = 12.5, negated afterwards
    // because the mantissa is unsigned.
    const double v = (double)mantissa / kPow10[fraction];
    value = negative ? -v : v;
  } else {
    std::string text;
    text.reserve((size_t)(q - start));
    for (const char* c = start; c < q; ++c)
      if (!(commas && *c == ',')) text += *c;
    value = std::atof(text.c_str());
  }
  if (flaw) {
    if (bareExponent)
      *flaw = NumberFlaw::kBareExponent;
    else if (std::isinf(value))
      *flaw = NumberFlaw::kOverflow;
    else if (value == 0 && nonzero)
      *flaw = NumberFlaw::kUnderflow;
  }
  p = q;
  return 1;
}

// --------------------------------------------------------------- second family

bool IsNumeric(char c) { return IsDigit(c); }
bool IsAlpha(char c) { return IsLetter(c); }
bool IsAlphanum(char c) { return IsDigit(c) || IsLetter(c); }

char* ScanWhite(char*& p) {
  while (IsBlank(*p)) p++;
  return p;
}

int ParseChar(char*& p, char c) {
  ScanWhite(p);
  if (*p == '\0' || *p != c) return 0;
  p++;
  return 1;
}

int ParseId(char*& p, std::string& out) {
  ScanWhite(p);
  // Unlike SeeId, a failed attempt leaves out empty.
  out.clear();
  if (!IsLetter(*p)) return 0;
  char* q = p;
  while (IsAlphanum(*q)) q++;
  out.assign(p, q - p);
  p = q;
  return 1;
}

int ParseId(char*& p, char* buf, size_t size) {
  if (buf && size > 0) buf[0] = '\0';
  char* q = p;
  std::string token;
  int ok = ParseId(q, token);
  if (!ok || !CopyOut(token, buf, size)) {
    ScanWhite(p);
    return 0;
  }
  p = q;
  return 1;
}

int ParseWord(char*& p, const char* word) {
  ScanWhite(p);
  if (!IsLetter(*p)) return 0;
  char* q = p;
  while (IsAlphanum(*q)) q++;
  size_t n = q - p;
  // The whole run of letters and digits must equal the word. An underscore ends the run, so "ss_x"
  // matches "ss" here, though not in SeeWord while bAllowUnderscore is set.
  if (n != std::strlen(word) || std::strncmp(p, word, n) != 0) return 0;
  p = q;
  return 1;
}

int ParseNumber(char*& p, double& value) {
  ScanWhite(p);
  char* q = p;
  double mantissa = 0.0;
  int nFrac = 0;
  bool anyDigit = false;
  while (IsDigit(*q)) {
    mantissa = mantissa * 10.0 + (*q++ - '0');
    anyDigit = true;
  }
  // "5." and ".5" are numbers, a lone "." is not.
  if (*q == '.' && (anyDigit || IsDigit(q[1]))) {
    q++;
    while (IsDigit(*q)) {
      mantissa = mantissa * 10.0 + (*q++ - '0');
      nFrac++;
    }
    anyDigit = true;
  }
  if (!anyDigit) return 0;
  // Fraction digits and exponent merge into one power of ten: "1.5e3" has mantissa 15 and scale -1
  // + 3 = 2, giving 15 * 100 = 1500.
  long scale = -nFrac;
  if (*q == 'e' || *q == 'E') {
    q++;
    int sign = 1;
    if (*q == '+' || *q == '-') sign = (*q++ == '-') ? -1 : 1;
    long exponent = 0;
    while (IsDigit(*q)) {
      // Beyond this every double over- or underflows anyway.
      if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      q++;
    }
    scale += sign * exponent;
  }
  double power = 1.0;
  long n = scale > 0 ? scale : -scale;
  for (long i = 0; i < n; i++) power *= 10.0;  // by repeated multiplication
  // Divides for a negative scale because 10 is exact in a double and 0.1 is not: "12.5" becomes
  // 125 / 10.
  value = scale > 0 ? mantissa * power : mantissa / power;
  p = q;
  return 1;
}

int ParseSignedNumber(char*& p, double& value) {
  char* start = p;
  ScanWhite(p);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  if (!ParseNumber(p, value)) {
    // Puts the cursor back before the blanks and the minus, so a lone "-" is not consumed.
    // ParseNumber skips blanks itself, so "- 5" reads as -5.
    p = start;
    return 0;
  }
  if (negative) value = -value;
  return 1;
}
