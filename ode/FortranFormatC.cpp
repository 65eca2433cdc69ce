// The C library's conversions of one value (%g, %e, %f, %d, %s with their
// width, precision and '-' / '#' flags), written character for character as
// printf writes them but without its format machinery. The process links a
// library that registers printf extensions when it is loaded, and from then
// on every printf call parses its whole format again for each call (the C
// library's positional path): for the report's hundreds of thousands of
// numbers that parsing was most of the time of writing them.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ode/FortranFormat.h"

namespace fortfmt {
namespace {

void Pad(std::string& out, std::size_t start, int width, bool left) {
  const std::size_t len = out.size() - start;
  if (width <= 0 || len >= static_cast<std::size_t>(width)) return;
  const std::size_t blanks = static_cast<std::size_t>(width) - len;
  if (left)
    out.append(blanks, ' ');
  else
    out.insert(start, blanks, ' ');
}

void Upper(std::string& out, std::size_t start) {
  for (std::size_t k = start; k < out.size(); ++k)
    if (out[k] >= 'a' && out[k] <= 'z') out[k] = static_cast<char>(out[k] - 'a' + 'A');
}

// One conversion parsed: flags '-' and '#', width, precision (-1 when
// absent) and the conversion letter; false for anything else.
struct Conversion {
  bool left = false, alternate = false;
  int width = 0, precision = -1;
  char conversion = 0;
};

bool Parse(const char* s, Conversion& conv) {
  if (*s++ != '%') return false;
  for (;; ++s) {
    if (*s == '-')
      conv.left = true;
    else if (*s == '#')
      conv.alternate = true;
    else
      break;
  }
  while (*s >= '0' && *s <= '9') {
    if (conv.width == 0 && *s == '0') return false;  // the '0' flag
    conv.width = conv.width * 10 + (*s++ - '0');
    if (conv.width > 4096) return false;
  }
  if (*s == '.') {
    ++s;
    conv.precision = 0;
    while (*s >= '0' && *s <= '9') {
      conv.precision = conv.precision * 10 + (*s++ - '0');
      if (conv.precision > 4096) return false;
    }
  }
  if (*s == 'l') ++s;
  conv.conversion = *s;
  return conv.conversion != 0 && s[1] == '\0';
}

// The value in printf's characters, or false when to_chars cannot give them
// (the alternate form of %g, a buffer too small).
bool Convert(std::string& out, const Conversion& conv, double value) {
  const char c = conv.conversion;
  std::chars_format format;
  if (c == 'g' || c == 'G') {
    if (conv.alternate) return false;
    format = std::chars_format::general;
  } else if (c == 'e' || c == 'E') {
    format = std::chars_format::scientific;
  } else if (c == 'f' || c == 'F') {
    format = std::chars_format::fixed;
  } else {
    return false;
  }
  const int precision = conv.precision < 0 ? 6 : conv.precision;
  char buf[400];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, format, precision);
  if (r.ec != std::errc()) return false;
  const std::size_t start = out.size();
  out.append(buf, r.ptr);
  // The alternate form's point when no decimals follow it, for a number.
  if (conv.alternate && precision == 0 && std::memchr(buf, '.', r.ptr - buf) == nullptr &&
      std::isfinite(value)) {
    const std::size_t e = out.find_first_of("e", start);
    out.insert(e == std::string::npos ? out.size() : e, 1, '.');
  }
  if (c == 'G' || c == 'E' || c == 'F') Upper(out, start);
  Pad(out, start, conv.width, conv.left);
  return true;
}

}  // namespace

void AppendC(std::string& out, const char* fmt, double value) {
  Conversion s;
  if (Parse(fmt, s) && Convert(out, s, value)) return;
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, fmt, value);
  if (n >= static_cast<int>(sizeof buf)) {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), fmt, value);
    out.append(big.data(), static_cast<std::size_t>(n));
  } else if (n > 0) {
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string CText(const char* fmt, double value) {
  std::string out;
  AppendC(out, fmt, value);
  return out;
}

void AppendInt(std::string& out, long long value, int width) {
  char buf[24];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  const std::size_t start = out.size();
  out.append(buf, r.ptr);
  Pad(out, start, width < 0 ? -width : width, width < 0);
}

void AppendText(std::string& out, std::string_view text, int width) {
  const std::size_t start = out.size();
  out.append(text.data(), text.size());
  Pad(out, start, width < 0 ? -width : width, width < 0);
}

}  // namespace fortfmt
