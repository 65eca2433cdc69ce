// Texts that differ only by marks at their ends, and the marks in words.
#include "data/EdgeMarks.h"

#include <cctype>

#include "data/TextScan.h"
#include "driver/TextCharacters.h"

namespace {

bool SameLetters(std::string_view a, std::string_view b, bool anyCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i], y = b[i];
    if (x == y) continue;
    if (!anyCase || std::tolower((unsigned char)x) != std::tolower((unsigned char)y)) return false;
  }
  return true;
}

}  // namespace

std::string_view WithoutEdgeMarks(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && !IsAlphanum(text[a])) ++a;
  while (b > a && !IsAlphanum(text[b - 1])) --b;
  return text.substr(a, b - a);
}

bool DifferOnlyByEdgeMarks(std::string_view a, std::string_view b, bool anyCase) {
  if (a == b) return false;
  const std::string_view x = WithoutEdgeMarks(a), y = WithoutEdgeMarks(b);
  return !x.empty() && SameLetters(x, y, anyCase);
}

std::string EdgeMarksWords(std::string_view marked, std::string_view plain) {
  const std::string_view core = WithoutEdgeMarks(marked);
  const size_t before = (size_t)(core.data() - marked.data());
  const size_t after = marked.size() - before - core.size();
  // The marks the plain text does not have at the same end.
  const std::string_view plainCore = WithoutEdgeMarks(plain);
  const size_t plainBefore = (size_t)(plainCore.data() - plain.data());
  const size_t plainAfter = plain.size() - plainBefore - plainCore.size();
  std::string words;
  if (before > 0 && marked.substr(0, before) != plain.substr(0, plainBefore))
    words = CharacterInWords(marked, 0) + " before it";
  if (after > 0 &&
      marked.substr(marked.size() - after) != plain.substr(plain.size() - plainAfter)) {
    // The first character of the marks after the letters and digits.
    words += (words.empty() ? "" : " and ") + CharacterInWords(marked, before + core.size()) +
             " after it";
  }
  if (words.empty() && before == 0 && after == 0) return "its letter case";
  if (words.empty()) return "the characters around it";
  return words;
}
