/*
 * Turns numbers into text fields of fixed width and joins such fields into message lines. The
 * digits come from std::to_chars, with snprintf as the fallback for scientific notation; the field
 * functions then shape sign, point and exponent and pad on the left. ListInt and ListDouble fix
 * the widths that Record uses. Record itself keeps two flags, which decide where a separating
 * blank goes.
 */
#include "ode/FortranFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fortfmt {

std::string_view ScientificText(char* buf, std::size_t size, double value, int decimals) {
  // One byte is held back for the terminating NUL. The returned view points into buf and is valid
  // no longer than buf is.
  const std::to_chars_result r = std::to_chars(buf, buf + size - 1, value, std::chars_format::scientific,
                                               decimals < 0 ? 6 : decimals);
  if (r.ec != std::errc()) {  // more digits than the buffer holds
    std::snprintf(buf, size, "%.*e", decimals < 0 ? 6 : decimals, value);
    return buf;
  }
  *r.ptr = '\0';
  return {buf, static_cast<std::size_t>(r.ptr - buf)};
}

namespace {

std::string RightAlign(const std::string& text, int width) {
  if (width <= 0) return text;
  // This test also keeps the subtraction below from going negative.
  if (static_cast<int>(text.size()) > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

// Digits and decimal exponent of |value| rounded to `digits` significant
// digits: mantissa text "d.ddd…" and exponent e with value ≈ m × 10^e.
void Decompose(double value, int digits, std::string& mantissa, int& exponent) {
  char buf[64];
  // The sign is dropped here, so a caller has to put it back. With three digits, 0.012345 is
  // written "1.23e-02", which gives mantissa "1.23" and exponent -2.
  const std::string_view text = ScientificText(buf, sizeof buf, std::fabs(value), digits - 1);
  const size_t epos = text.find('e');
  mantissa.assign(text.substr(0, epos));
  exponent = std::atoi(buf + epos + 1);
}

}  // namespace

std::string IntField(long long value, int width) {
  return RightAlign(std::to_string(value), width);
}

std::string FixedField(double value, int width, int decimals) {
  if (!std::isfinite(value)) return RightAlign(NonFinite(value), width);
  char buf[512];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed,
                                               decimals < 0 ? 6 : decimals);
  if (r.ec != std::errc()) return std::string(width, '*');
  std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  // Fortran always writes the decimal point, even with no decimals.
  if (decimals == 0) buf[n++] = '.';
  if (n >= sizeof buf) return std::string(width, '*');
  return RightAlign(std::string(buf, n), width);
}

// Example: -0.00123 with width 12, two decimals and three exponent digits gives mantissa "1.23"
// and exponent -3, hence "-1.23E-003" after two blanks.
std::string SciField(double value, int width, int decimals, int expDigits) {
  if (!std::isfinite(value)) return RightAlign(NonFinite(value), width);
  std::string mantissa;
  int exponent = 0;
  if (value == 0.0) {
    mantissa = "0." + std::string(decimals, '0');
    if (decimals == 0) mantissa = "0.";
  } else {
    Decompose(value, decimals + 1, mantissa, exponent);
    if (decimals == 0) mantissa += ".";
  }
  std::string digits = std::to_string(std::abs(exponent));
  // An exponent is not shortened: 1e100 with two exponent digits fills the field with asterisks.
  if (static_cast<int>(digits.size()) > expDigits) return std::string(width, '*');
  digits = std::string(expDigits - digits.size(), '0') + digits;
  // signbit, unlike a comparison with zero, keeps the minus of a negative zero.
  std::string text = (std::signbit(value) ? "-" : "") + mantissa + "E" +
                     (exponent < 0 ? "-" : "+") + digits;
  return RightAlign(text, width);
}

std::string ListInt(int value) { return IntField(value, 11); }

std::string EField(double v, int w, int d) {
  std::string body;
  if (std::isnan(v)) {
    body = "NaN";
  } else if (std::isinf(v)) {
    body = v < 0 ? "-Infinity" : "Infinity";
  } else {
    char buf[400];
    // One digit stands before the point in this notation, so d significant digits need d - 1
    // decimals.
    ScientificText(buf, sizeof buf, v, d > 1 ? d - 1 : 0);
    const char* p = buf;
    std::string sign;
    if (*p == '-') {
      sign = "-";
      ++p;
    }
    std::string digits;
    for (; *p && *p != 'e'; ++p)
      if (*p != '.') digits += *p;
    // The point moves one place to the left, so the exponent grows by one. With d = 5, 1234.56 is
    // first "1.2346e+03", then digits "12346" and exponent 4, giving "0.12346E+04".
    int exponent = std::atoi(p + 1) + 1;
    // Zero has no leading digit to shift; without this line it would show E+01.
    if (v == 0) exponent = 0;
    char ex[16];
    if (std::abs(exponent) <= 99)
      std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    else
      std::snprintf(ex, sizeof ex, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    body = sign + "0." + digits + ex;
  }
  // A body that is too long leaves here, a negative width included, so the unsigned subtraction
  // below cannot wrap.
  if ((int)body.size() > w) return std::string((std::size_t)(w > 0 ? w : 0), '*');
  return std::string((std::size_t)w - body.size(), ' ') + body;
}

std::string ListDouble(double value) {
  if (!std::isfinite(value)) return RightAlign(NonFinite(value), 25);
  if (value == 0.0) {
    return RightAlign(std::signbit(value) ? "-0.0000000000000000" : "0.0000000000000000", 20) +
           std::string(5, ' ');
  }
  std::string mantissa;
  int exponent = 0;
  Decompose(value, 17, mantissa, exponent);
  // The exponent is the one after rounding to 17 digits. 123.456 has exponent 2 and gets 14
  // decimals; exponent -1 gets 17, so a value such as -0.5 fills the 20 columns exactly.
  if (exponent >= -1 && exponent < 17) {
    // 17 significant digits: as many decimals as the integer part leaves.
    return FixedField(value, 20, 16 - exponent) + std::string(5, ' ');
  }
  return SciField(value, 25, 16, 3);
}

void Record::Start() {
  if (m_empty) m_line = " ";
  m_empty = false;
}

void Record::Write(std::FILE* out) const {
  std::fputs(m_line.c_str(), out);
  std::fputc('\n', out);
}

Record& Record::Text(std::string_view text) {
  Start();
  if (m_lastWasNumber) m_line += ' ';
  m_line.append(text.data(), text.size());
  m_lastWasNumber = false;
  m_empty = false;
  return *this;
}

Record& Record::Int(int value) {
  // This test must come before Start, which clears m_empty; otherwise a leading number would get
  // two blanks. Text("n =").Int(5) gives " n =", one blank, then 5 at the end of 11 columns.
  if (!m_empty) m_line += ' ';
  Start();
  m_line += ListInt(value);
  m_lastWasNumber = true;
  m_empty = false;
  return *this;
}

Record& Record::Real(double value) {
  if (!m_empty) m_line += ' ';
  Start();
  m_line += ListDouble(value);
  m_lastWasNumber = true;
  m_empty = false;
  return *this;
}

}  // namespace fortfmt
