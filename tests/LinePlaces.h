#pragma once
// The places of a line of a delimited file where the generated tests put a
// character: every token boundary, that is the start and the end of the line
// and every point where a run of one kind of text ends and another begins
// (the "##" or "#@" of a names or units line, a separator, blanks, a field).
// Each place knows the field it touches, so that a test can tell which cell
// or name a character joined.
#include <cstddef>
#include <string>
#include <vector>

#include "tests/CharacterSet.h"

namespace lineplaces {

struct Place {
  std::size_t at;     // byte offset where the character goes
  std::string words;  // "before 'TIME'", "after ','", "at the end of the line"
};

// The kind of each byte: 'p' the "##"/"#@" prefix, 's' a separator, 'b' a
// blank or tab, 'f' the text of a field.
inline char KindAt(const std::string& line, std::size_t i, const std::string& separators) {
  if (i < 2 && line.size() >= 2 && line[0] == '#' && (line[1] == '#' || line[1] == '@'))
    return 'p';
  const char c = line[i];
  if (c == ' ' || c == '\t') return 'b';
  if (separators.find(c) != std::string::npos) return 's';
  return 'f';
}

// The text of the run of one kind that begins (or, with `before` false,
// ends) at byte i, for the words of a place.
inline std::string RunAt(const std::string& line, std::size_t i, bool forward,
                         const std::string& separators) {
  const char kind = KindAt(line, i, separators);
  std::size_t a = i, b = i + 1;
  if (forward)
    while (b < line.size() && KindAt(line, b, separators) == kind) ++b;
  else
    while (a > 0 && KindAt(line, a - 1, separators) == kind) --a;
  return line.substr(a, b - a);
}

// Every token boundary of the line; `separators` are the characters that
// separate its fields (",").
inline std::vector<Place> PlacesOf(const std::string& line, const std::string& separators = ",") {
  std::vector<Place> places;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const bool start = i == 0, end = i == line.size();
    if (!start && !end && KindAt(line, i - 1, separators) == KindAt(line, i, separators)) continue;
    std::string words;
    if (start)
      words = "at the start of the line";
    else if (end)
      words = "at the end of the line";
    else if (KindAt(line, i, separators) != 'b')
      words = "before '" + RunAt(line, i, true, separators) + "'";
    else
      words = "after '" + RunAt(line, i - 1, false, separators) + "'";
    places.push_back({i, words});
  }
  return places;
}

// The line with the character put at the place.
inline std::string With(const std::string& line, const Place& place,
                        const charset::Character& c) {
  std::string text = line;
  text.insert(place.at, c.bytes);
  return text;
}

}  // namespace lineplaces
