#pragma once
// Token scanners over NUL-terminated text. Each advances a cursor in place,
// returns 1 when it recognised what it looks for and 0 otherwise; none
// reports an error itself, the caller words it.
//
// First family (const char*& cursor): skips blanks (space, tab, CR, LF) and
// "#" comments to the end of the line before it looks.
// Second family (char*& cursor): skips blanks only and knows no comments.
//
// Tokens are returned in std::string; the forms with a caller's char buffer
// take its size and fail, like a token that is not there, when the token and
// its terminating NUL do not fit, so no input can overflow a buffer.
#include <cstddef>
#include <string>
#include <string_view>

// While set (always, in this system), "_" counts as a letter in identifiers,
// in the word-boundary test of SeeWord and after "NA" in SeeNum.
extern int bAllowUnderscore;

// The length of the UTF-8 byte-order mark that some editors and
// spreadsheets put at the start of a text file (3), or 0 when the text does
// not begin with one. Every reader of a text input skips it.
inline size_t ByteOrderMarkSize(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

// ---- first family ----
const char* ScanWhite(const char*& p);
int SeeChar(const char*& p, char c);
int SeeChar(const char*& p, char c1, char c2);
int SeeWord(const char*& p, const char* word);
// mode 0: identifier; mode 1: column name (punctuation allowed, or quoted).
int SeeId(const char*& p, std::string& out, int mode);
int SeeId(const char*& p, char* buf, size_t size, int mode);
template <size_t N>
int SeeId(const char*& p, char (&buf)[N], int mode) {
  return SeeId(p, buf, N, mode);
}
// Contents of a double-quoted string; a backslash takes the next character
// literally.
int SeeString(const char*& p, std::string& out);
int SeeString(const char*& p, char* buf, size_t size);
template <size_t N>
int SeeString(const char*& p, char (&buf)[N]) {
  return SeeString(p, buf, N);
}
// How the value SeeNum gives departs from the number its text writes.
enum class NumberFlaw : char {
  kNone,
  kBareExponent,  // an "e" (and sign) with no digit after it: read as absent
  kOverflow,      // beyond the largest double: read as an infinity
  kUnderflow,     // nonzero digits below the smallest double: read as 0
};
// A number, or (in both modes) "." and "NA" as MISSING_VALUE. In data mode
// commas in the integer part are thousands separators and are dropped.
// When flaw is given, it receives how the number read departs from its text
// (kNone for a marker, and when nothing is read).
int SeeNum(const char*& p, double& value, bool dataMode,
           NumberFlaw* flaw = nullptr);

// ---- second family ----
bool IsNumeric(char c);
bool IsAlpha(char c);
bool IsAlphanum(char c);
char* ScanWhite(char*& p);
int ParseChar(char*& p, char c);
int ParseId(char*& p, std::string& out);
int ParseId(char*& p, char* buf, size_t size);
template <size_t N>
int ParseId(char*& p, char (&buf)[N]) {
  return ParseId(p, buf, N);
}
int ParseWord(char*& p, const char* word);
int ParseNumber(char*& p, double& value);
int ParseSignedNumber(char*& p, double& value);
