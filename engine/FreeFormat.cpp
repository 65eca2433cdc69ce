/*
 * Builds list-directed output records in the Fortran manner and formats single reals for them.
 * Items appended to a FreeRecord pass through one separator step, then add their text to a line
 * that write sends out whole. Reals go through FreeFormatReal, 25 columns wide; FortranEFormat
 * stands apart and fills a field of given width and digits.
 */
#include "engine/FreeFormat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

void FreeRecord::separate(bool isText) {
  if (m_empty) {
    // The first item of a record gets one leading blank, text or not; later, only two texts in a
    // row join without a blank.
    m_line = " ";
  } else if (!(isText && m_lastWasText)) {
    m_line += ' ';
  }
  m_empty = false;
  m_lastWasText = isText;
}

FreeRecord& FreeRecord::text(const std::string& s) {
  separate(true);
  m_line += s;
  return *this;
}

FreeRecord& FreeRecord::integer(long long v) {
  separate(false);
  char buf[32];
  // 11 is a minimum width: a longer number widens the field and loses no digits.
  std::snprintf(buf, sizeof buf, "%11lld", v);
  m_line += buf;
  return *this;
}

FreeRecord& FreeRecord::real(double v) {
  separate(false);
  m_line += FreeFormatReal(v);
  return *this;
}

void FreeRecord::write(FILE* out) const {
  std::fputs(m_line.c_str(), out);
  std::fputc('\n', out);
}

std::string FreeFormatReal(double v) {
  char buf[64];
  if (std::isnan(v)) {
    std::snprintf(buf, sizeof buf, "%25s", "NaN");
    return buf;
  }
  if (std::isinf(v)) {
    std::snprintf(buf, sizeof buf, "%25s", v < 0 ? "-Infinity" : "Infinity");
    return buf;
  }
  // The 17 significant digits and the decimal exponent, correctly rounded.
  char e[40];
  std::snprintf(e, sizeof e, "%.16E", v);
  const char* p = e;
  std::string sign;
  if (*p == '-') {
    sign = "-";
    ++p;
  }
  std::string digits;
  digits += p[0];
  digits.append(p + 2, 16);
  int exponent = std::atoi(std::strchr(p, 'E') + 1);
  double a = std::fabs(v);
  std::string body;
  // Zero fails this test and takes the exponent form, 0.0000000000000000E+000.
  if (a >= 0.1 && a < 1e17) {
    // Fixed point: exponent is -1 .. 16 (a value just below 1e17 may round
    // up to 1e17, which still has 17 digits before the point).
    if (exponent < 0) {
      body = "0." + digits;
    } else if (exponent + 1 >= 17) {
      body = digits.substr(0, 17) + std::string((std::size_t)(exponent + 1 - 17), '0') + ".";
    } else {
      body = digits.substr(0, (std::size_t)exponent + 1) + "." +
             digits.substr((std::size_t)exponent + 1);
    }
    // Five blanks fill the columns that an exponent such as E+003 takes in the other form.
    body += "     ";
  } else {
    char ex[16];
    std::snprintf(ex, sizeof ex, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    body = digits.substr(0, 1) + "." + digits.substr(1) + ex;
  }
  body = sign + body;
  if (body.size() < 25) body = std::string(25 - body.size(), ' ') + body;
  return body;
}

std::string FortranEFormat(double v, int w, int d) {
  std::string body;
  if (std::isnan(v)) {
    body = "NaN";
  } else if (std::isinf(v)) {
    body = v < 0 ? "-Infinity" : "Infinity";
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", d > 1 ? d - 1 : 0, v);
    const char* p = buf;
    std::string sign;
    if (*p == '-') {
      sign = "-";
      ++p;
    }
    std::string digits;
    for (; *p && *p != 'E'; ++p)
      if (*p != '.') digits += *p;
    // The point moves ahead of the first digit, so the exponent grows by one: 1500 with d = 3
    // prints as 1.50E+03 and becomes 0.150E+04.
    int exponent = std::atoi(p + 1) + 1;
    if (v == 0) exponent = 0;
    char ex[16];
    // A three-digit exponent drops the E to stay four characters long, as in +101.
    if (std::abs(exponent) <= 99)
      std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    else
      std::snprintf(ex, sizeof ex, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    body = sign + "0." + digits + ex;
  }
  // Returning here when the body is too wide also keeps the unsigned subtraction below from
  // wrapping.
  if ((int)body.size() > w) return std::string((std::size_t)(w > 0 ? w : 0), '*');
  return std::string((std::size_t)w - body.size(), ' ') + body;
}
