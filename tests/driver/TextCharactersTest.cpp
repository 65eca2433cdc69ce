// The characters of a user's text: decoded one UTF-8 character at a time,
// named in words for a message, and shown by VisibleText so that what a
// blank does not show is seen.
#include <gtest/gtest.h>

#include <string>

#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

struct CharacterCase {
  const char* text;  // the character at byte 0, maybe followed by more
  std::size_t length;
  unsigned long code;
  bool valid;
  bool invisible;
  const char* words;
};

const CharacterCase kCharacters[] = {
    {"*x", 1, '*', true, false, "'*'"},
    {"\t", 1, '\t', true, false, "a tab"},
    {"\x01", 1, 1, true, false, "the control byte \\x01"},
    {"\x7F", 1, 127, true, false, "the control byte \\x7F"},
    {"\xC2\xA0mdv", 2, 0xA0, true, true, "a no-break space (U+00A0)"},
    {"\xE2\x80\x8B", 3, 0x200B, true, true, "a zero-width space (U+200B)"},
    {"\xEF\xBB\xBF", 3, 0xFEFF, true, true, "a byte-order mark (U+FEFF)"},
    {"\xE2\x80\x93", 3, 0x2013, true, false, "an en dash (U+2013)"},
    {"\xE2\x88\x92", 3, 0x2212, true, false, "a minus sign (U+2212)"},
    {"\xEF\xBC\x88", 3, 0xFF08, true, false, "the full-width form of '(' (U+FF08)"},
    {"\xE3\x80\x80", 3, 0x3000, true, true, "an ideographic space (U+3000)"},
    {"\xE2\x81\xA0", 3, 0x2060, true, true, "a word joiner (U+2060)"},
    {"\xC3\xA9", 2, 0xE9, true, false, "'\xC3\xA9' (U+00E9)"},
    {"\xF0\x9F\x98\x80", 4, 0x1F600, true, false, "'\xF0\x9F\x98\x80' (U+1F600)"},
    {"\xC2\x85", 2, 0x85, true, false, "the control character U+0085"},
    // Bytes that start no character: a Latin-1 micro sign, a sequence cut
    // short, an overlong form of '/', a surrogate.
    {"\xB5g", 1, 0xB5, false, false, "the byte \\xB5, which starts no UTF-8 character"},
    {"\xE2\x80", 1, 0xE2, false, false, "the byte \\xE2, which starts no UTF-8 character"},
    {"\xC0\xAF", 1, 0xC0, false, false, "the byte \\xC0, which starts no UTF-8 character"},
    {"\xED\xA0\x80", 1, 0xED, false, false, "the byte \\xED, which starts no UTF-8 character"},
};

TEST(TextCharactersTest, DecodesAndNamesEachCharacter) {
  for (const CharacterCase& c : kCharacters) {
    SCOPED_TRACE(c.words);
    const std::string text = c.text;
    const TextCharacter got = CharacterAt(text, 0);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.valid, c.valid);
    EXPECT_EQ(got.valid && IsInvisibleCode(got.code), c.invisible);
    EXPECT_EQ(CharacterInWords(text, 0), c.words);
  }
}

TEST(TextCharactersTest, VisibleTextShowsWhatABlankDoesNot) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain 70.0", "plain 70.0"},
      {std::string("a\0b", 3), "a\\0b"},
      {"tab\there", "tab\\x09here"},
      {"\xC2\xA0" "70.0", "\\u00A0" "70.0"},
      {"\xEF\xBB\xBFmdv(MDV)", "\\uFEFFmdv(MDV)"},
      {"x\xE2\x80\x8By", "x\\u200By"},
      {"\xC2\x85", "\\xC2\\x85"},
      {"5 \xB5g", "5 \\xB5g"},
      // Visible characters beyond ASCII stay as they are.
      {"5 \xC2\xB5g/L \xE2\x80\x93 \xC3\xA9", "5 \xC2\xB5g/L \xE2\x80\x93 \xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
}

}  // namespace
