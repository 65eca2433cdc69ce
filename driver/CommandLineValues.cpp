// Conversions of option values once their rule has accepted them, and the
// checks of the values that name a covariate.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/TextScan.h"
#include "driver/CommandLineOptions.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

bool IsNameStart(char c) { return IsAlpha(c) || c == '_'; }
bool IsNameChar(char c) { return IsAlphanum(c) || c == '_'; }

}  // namespace

int OptionInt(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double OptionReal(const char* text) { return std::strtod(text, nullptr); }

std::string OptionUnquoted(const char* text) {
  std::string value(text);
  if (!value.empty() && value.front() == '"') {
    // The first and the last character go, whatever the last one is; a lone
    // quote is both.
    return value.size() >= 2 ? value.substr(1, value.size() - 2)
                             : std::string();
  }
  return value;
}

double SinglePrecisionTolerance(const char* text) {
  float f = -1.0f;
  if (std::sscanf(text, "%f", &f) != 1) f = -1.0f;
  return static_cast<double>(f);
}

std::string CovariateNameProblem(const char* option, const std::string& value) {
  size_t bad = 0;
  while (bad < value.size() && (bad == 0 ? IsNameStart(value[bad]) : IsNameChar(value[bad])))
    ++bad;
  if (!value.empty() && bad == value.size()) return std::string();
  std::string what;
  if (value.empty())
    what = "";
  else if (bad == 0 && IsNameChar(value[0]))
    what = ": a name does not begin with a digit";
  else
    what = ": " + CharacterInWords(value, bad) + " is no part of a name";
  return "option " + VisibleText(option) +
         " expects a covariate name (letters, digits and '_', beginning with a letter or '_'), "
         "got '" + VisibleText(value) + "'" + what;
}
