#include "engine/FlagFileReader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "data/TextScan.h"
#include "driver/Utilities.h"

bool FlagFileReader::nextLine(std::string& line) {
  if (!ReadWholeLine(m_file, line)) return false;
  ++m_line;
  if (m_firstLine) line.erase(0, ByteOrderMarkSize(line));
  m_firstLine = false;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

bool FlagFileReader::read(const std::vector<Kind>& kinds, std::vector<Value>& values) {
  values.assign(kinds.size(), Value());
  m_badValue.clear();
  m_emptyLine = 0;
  m_textAfter.clear();
  std::size_t k = 0, p = 0;
  std::string line;
  while (k < kinds.size()) {
    if (!nextLine(line)) return false;  // end of file before all values
    p = 0;
    bool any = false;  // a value or a "/" on this line
    while (k < kinds.size()) {
      while (p < line.size() && IsSeparator(line[p])) ++p;
      if (p >= line.size()) break;  // the record goes on on the next line
      if (line[p] == '/') return true;  // the record ends here
      any = true;
      std::size_t q = p;
      while (q < line.size() && !IsSeparator(line[q]) && line[q] != '/') ++q;
      std::string token = line.substr(p, q - p);
      p = q;
      Value& v = values[k];
      const bool read = kinds[k] == Integer ? ParseFlagInteger(token, v.i)
                                            : ParseFlagReal(token, v.r);
      if (!read) {
        m_badValue = token;
        m_badKind = kinds[k];
        return false;
      }
      if (kinds[k] == Integer) v.r = (double)v.i;
      v.given = true;
      v.text = token;
      v.line = m_line;
      ++k;
    }
    if (!any && m_emptyLine == 0) m_emptyLine = m_line;
  }
  // Values left on the last line are not read; a "/" says so on purpose.
  while (p < line.size() && IsSeparator(line[p])) ++p;
  if (p < line.size() && line[p] != '/') {
    std::size_t end = line.size();
    while (end > p && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    m_textAfter = line.substr(p, end - p);
  }
  return true;
}

bool ParseFlagInteger(const std::string& token, long long& value) {
  std::size_t p = 0;
  if (p < token.size() && (token[p] == '+' || token[p] == '-')) ++p;
  if (p >= token.size()) return false;
  for (std::size_t q = p; q < token.size(); ++q)
    if (!std::isdigit((unsigned char)token[q])) return false;
  // A whole number beyond any range (strtoll holds it at its ends) is still
  // a whole number: the record's range refuses it as out of range.
  errno = 0;
  value = std::strtoll(token.c_str(), nullptr, 10);
  return true;
}

bool ParseFlagReal(const std::string& token, double& value) {
  // Mantissa: sign, digits with at most one point, at least one digit;
  // then an optional exponent introduced by e, E, d or D.
  std::string t;
  std::size_t p = 0;
  if (p < token.size() && (token[p] == '+' || token[p] == '-')) t += token[p++];
  int digits = 0, points = 0;
  while (p < token.size() && (std::isdigit((unsigned char)token[p]) || token[p] == '.')) {
    if (token[p] == '.') {
      if (++points > 1) return false;
    } else {
      ++digits;
    }
    t += token[p++];
  }
  if (digits == 0) return false;
  if (p < token.size()) {
    char c = token[p];
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D') return false;
    t += 'e';
    ++p;
    if (p < token.size() && (token[p] == '+' || token[p] == '-')) t += token[p++];
    int expDigits = 0;
    while (p < token.size() && std::isdigit((unsigned char)token[p])) {
      t += token[p++];
      ++expDigits;
    }
    if (expDigits == 0 || p != token.size()) return false;
  }
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}
