/*
 * Decodes UTF-8 one character at a time and puts what it finds into words for messages.
 * CharacterAt decodes and validates, IsInvisibleCode tests code points by range, and
 * CharacterInWords decodes first and then tries its wordings from the special to the general.
 * Nothing is kept between calls. A caller walks a text by adding each returned length to its
 * position; the length is 1 even for a bad byte, so the walk moves on.
 */
#include "driver/TextCharacters.h"

#include <cstdio>

namespace {

std::string CodeText(unsigned long code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04lX", code);
  return text;
}

// Names of the characters a text most often holds by mistake: what a word
// processor or a spreadsheet puts in place of a blank, a hyphen or a quote.
const char* NamedCode(unsigned long code) {
  switch (code) {
    case 0x00A0: return "a no-break space";
    case 0x00AD: return "a soft hyphen";
    case 0x1680: return "an Ogham space mark";
    case 0x180E: return "a Mongolian vowel separator";
    case 0x2000: return "an en quad";
    case 0x2001: return "an em quad";
    case 0x2002: return "an en space";
    case 0x2003: return "an em space";
    case 0x2004: case 0x2005: case 0x2006: return "a fraction-of-em space";
    case 0x2007: return "a figure space";
    case 0x2008: return "a punctuation space";
    case 0x2009: return "a thin space";
    case 0x200A: return "a hair space";
    case 0x200B: return "a zero-width space";
    case 0x200C: return "a zero-width non-joiner";
    case 0x200D: return "a zero-width joiner";
    case 0x200E: return "a left-to-right mark";
    case 0x200F: return "a right-to-left mark";
    case 0x2010: return "a hyphen";
    case 0x2011: return "a non-breaking hyphen";
    case 0x2012: return "a figure dash";
    case 0x2013: return "an en dash";
    case 0x2014: return "an em dash";
    case 0x2015: return "a horizontal bar";
    case 0x2018: case 0x2019: return "a typographic single quote";
    case 0x201C: case 0x201D: return "a typographic double quote";
    case 0x2028: return "a line separator";
    case 0x2029: return "a paragraph separator";
    case 0x202F: return "a narrow no-break space";
    case 0x205F: return "a medium mathematical space";
    case 0x2060: return "a word joiner";
    case 0x2212: return "a minus sign";
    case 0x3000: return "an ideographic space";
    case 0xFEFF: return "a byte-order mark";
    default: return nullptr;
  }
}

}  // namespace

TextCharacter CharacterAt(std::string_view text, std::size_t pos) {
  TextCharacter c;
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  // Set ahead of the checks so that each early return for a bad sequence reports the lead byte
  // itself, with the default length of 1.
  c.code = lead;
  if (lead < 0x80) return c;
  std::size_t length = 0;
  unsigned long code = 0, least = 0;
  // C0 and C1 could begin only overlong forms, 80 to BF are continuation bytes and F5 upwards
  // would pass U+10FFFF, so all of these leave length at 0. least is the smallest code that needs
  // the chosen length.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  }
  if (length == 0 || pos + length > text.size()) {
    c.valid = false;
    return c;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[pos + k]);
    if ((b & 0xC0) != 0x80) {
      c.valid = false;
      return c;
    }
    // Each continuation byte adds six bits: for C3 A9 the lead gives 3, and 3 * 64 + 0x29 makes
    // 0xE9.
    code = (code << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and codes past U+10FFFF are no characters.
  if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0
    // 80 to the surrogate 0xD800.
    c.valid = false;
    return c;
  }
  c.length = length;
  c.code = code;
  return c;
}

bool IsInvisibleCode(unsigned long code) {
  // The gap from 0x2010 to 0x2027 leaves out the dashes and quotes, which NamedCode names but a
  // reader can see.
  return code == 0x00A0 || code == 0x00AD || code == 0x034F || code == 0x061C ||
         code == 0x1680 || code == 0x180E || (code >= 0x2000 && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202F) || (code >= 0x205F && code <= 0x206F) ||
         code == 0x3000 || code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB);
}

std::string CharacterInWords(std::string_view text, std::size_t pos) {
  const TextCharacter c = CharacterAt(text, pos);
  char buffer[64];
  // This test must come first, because a bad byte B5 carries the code 0xB5 and would otherwise be
  // shown as the character U+00B5.
  if (!c.valid) {
    std::snprintf(buffer, sizeof buffer, "the byte \\x%02lX, which starts no UTF-8 character",
                  c.code);
    return buffer;
  }
  if (c.code < 0x80) {
    if (c.code == '\t') return "a tab";
    if (c.code == '\r') return "a carriage return";
    if (c.code == '\n') return "a line end";
    if (c.code == ' ') return "a blank";
    if (c.code == 0) return "the NUL byte \\0";
    if (c.code < 32 || c.code == 127) {
      std::snprintf(buffer, sizeof buffer, "the control byte \\x%02lX", c.code);
      return buffer;
    }
    return std::string("'") + static_cast<char>(c.code) + "'";
  }
  // Asked before IsInvisibleCode, since a no-break space would otherwise get only the vaguer
  // wording.
  if (const char* name = NamedCode(c.code)) return std::string(name) + " (" + CodeText(c.code) + ")";
  // These forms run parallel to ASCII 0x21 to 0x7E: 0xFF08 - 0xFF01 + 0x21 is 0x28, the '('.
  if (c.code >= 0xFF01 && c.code <= 0xFF5E)
    return std::string("the full-width form of '") + static_cast<char>(c.code - 0xFF01 + 0x21) +
           "' (" + CodeText(c.code) + ")";
  if (c.code >= 0x80 && c.code < 0xA0) return "the control character " + CodeText(c.code);
  if (IsInvisibleCode(c.code)) return "an invisible character (" + CodeText(c.code) + ")";
  return "'" + std::string(text.substr(pos, c.length)) + "' (" + CodeText(c.code) + ")";
}
