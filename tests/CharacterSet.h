#pragma once
// The characters that the generated tests of the readers put at every place
// of what a user writes (every token boundary of a statement, an option's
// list, a row of a delimited file): every ASCII punctuation character and
// control byte, and the characters beyond ASCII that a word processor, a
// spreadsheet or another alphabet puts where a blank, a quote, a dash or a
// bracket was meant. At each place a reader either refuses the text, naming
// the place, or reads it as the text without the character.
#include <cstdio>
#include <string>
#include <vector>

namespace charset {

struct Character {
  std::string bytes;  // as it stands in a file (UTF-8)
  std::string name;   // for a test's failure report
};

// Every ASCII punctuation character: ! " # $ % & ' ( ) * + , - . / : ; < = >
// ? @ [ \ ] ^ _ ` { | } ~.
inline std::vector<Character> AsciiPunctuation() {
  std::vector<Character> list;
  for (int c = 33; c < 127; ++c) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) list.push_back({std::string(1, static_cast<char>(c)), std::string(1, static_cast<char>(c))});
  }
  return list;
}

// Every ASCII control byte but the line end (which ends a line wherever it
// stands) and NUL (which no text file holds), with DEL.
inline std::vector<Character> AsciiControls() {
  std::vector<Character> list;
  for (int c = 1; c < 32; ++c) {
    if (c == '\n') continue;
    char name[8];
    std::snprintf(name, sizeof name, "\\x%02X", c);
    list.push_back({std::string(1, static_cast<char>(c)), name});
  }
  list.push_back({"\x7F", "\\x7F"});
  return list;
}

// Characters beyond ASCII: Unicode space separators, format characters,
// dashes and a minus, typographic quotes, symbols, the byte-order mark,
// full-width forms, a letter of another alphabet, and a byte that starts no
// UTF-8 character.
inline std::vector<Character> BeyondAscii() {
  return {
      {"\xC2\xA0", "U+00A0 no-break space"},
      {"\xE2\x80\x82", "U+2002 en space"},
      {"\xE2\x80\x89", "U+2009 thin space"},
      {"\xE2\x80\xAF", "U+202F narrow no-break space"},
      {"\xE3\x80\x80", "U+3000 ideographic space"},
      {"\xE2\x80\x8B", "U+200B zero-width space"},
      {"\xE2\x80\x8C", "U+200C zero-width non-joiner"},
      {"\xE2\x80\x8E", "U+200E left-to-right mark"},
      {"\xE2\x81\xA0", "U+2060 word joiner"},
      {"\xC2\xAD", "U+00AD soft hyphen"},
      {"\xEF\xBB\xBF", "U+FEFF byte-order mark"},
      {"\xE2\x80\xA8", "U+2028 line separator"},
      {"\xE2\x80\x90", "U+2010 hyphen"},
      {"\xE2\x80\x93", "U+2013 en dash"},
      {"\xE2\x80\x94", "U+2014 em dash"},
      {"\xE2\x88\x92", "U+2212 minus sign"},
      {"\xE2\x80\x9C", "U+201C left double quote"},
      {"\xE2\x80\x9D", "U+201D right double quote"},
      {"\xE2\x80\x99", "U+2019 right single quote"},
      {"\xC2\xB5", "U+00B5 micro sign"},
      {"\xC2\xB0", "U+00B0 degree sign"},
      {"\xC3\x97", "U+00D7 multiplication sign"},
      {"\xE2\x82\xAC", "U+20AC euro sign"},
      {"\xEF\xBC\x88", "U+FF08 full-width ("},
      {"\xEF\xBC\x8C", "U+FF0C full-width comma"},
      {"\xEF\xBC\x9D", "U+FF1D full-width ="},
      {"\xEF\xBC\x91", "U+FF11 full-width 1"},
      {"\xCE\xB1", "U+03B1 Greek alpha"},
      {"\xB5", "byte B5 (Latin-1 micro sign)"},
  };
}

// All of them: the table every generated test runs through.
inline std::vector<Character> All() {
  std::vector<Character> list = AsciiPunctuation();
  for (const auto& part : {AsciiControls(), BeyondAscii()}) list.insert(list.end(), part.begin(), part.end());
  return list;
}

}  // namespace charset
