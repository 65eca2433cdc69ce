#pragma once
// The characters of a user's text as the readers and their messages see
// them: one UTF-8 character (or one byte that starts none) at a time, the
// ones a reader cannot see told apart from the rest, and each named in words
// for a message that refuses it.
#include <cstddef>
#include <string>
#include <string_view>

// One character of a text: its bytes, and its code point. A byte that does
// not start a whole UTF-8 sequence (a Latin-1 file's "µ", a sequence cut
// short) is a character of one byte, its code the byte, not valid.
struct TextCharacter {
  std::size_t length = 1;
  unsigned long code = 0;
  bool valid = true;
};

// The character that begins at byte pos of text (pos < text.size()).
TextCharacter CharacterAt(std::string_view text, std::size_t pos);

// Whether a code point is one a reader of the text cannot see, or tells from
// a blank only by its code: the space separators other than the blank (the
// no-break spaces, the en and em spaces, the ideographic space, ...), the
// line and paragraph separators, and the format characters (the soft hyphen,
// the zero-width spaces and joiners, the directional marks, the byte-order
// mark).
bool IsInvisibleCode(unsigned long code);

// The character at byte pos of text in words, as a message names it: "'*'",
// "a tab", "the control byte \x01", "a no-break space (U+00A0)", "a
// byte-order mark (U+FEFF)", "an en dash (U+2013)", "the full-width form of
// '(' (U+FF08)", "'é' (U+00E9)", "the byte \xB5, which starts no UTF-8
// character".
std::string CharacterInWords(std::string_view text, std::size_t pos);
