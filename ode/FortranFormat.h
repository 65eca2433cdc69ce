#pragma once
// Fixed-layout text fields and records in the style of Fortran edit
// descriptors. The ODE solvers build their "fort.27" messages with these, and
// the engine's log uses the same fields, so both files share one rendering.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace fortfmt {

// Iw: the integer right-aligned in w columns; w = 0 (I0) uses as few columns
// as the value needs. A value that does not fit is w asterisks.
std::string IntField(long long value, int width);

// Fw.d: fixed notation with d decimals right-aligned in w columns; a value
// that does not fit (or is not finite and does not fit) is w asterisks.
std::string FixedField(double value, int width, int decimals);

// 1PEw.dEe (ESw.dEe): one digit before the point, d after it, the letter E,
// the exponent sign and e exponent digits, right-aligned in w columns.
std::string SciField(double value, int width, int decimals, int expDigits = 3);

// Ew.d: "0." and d significant digits, then the exponent ("E+01"; beyond two
// exponent digits the "E" gives way to the third digit, as in "0.179769+309"),
// right-aligned in w columns; w asterisks when it does not fit.
std::string EField(double value, int width, int decimals);

// Gw.d: for a value whose magnitude, rounded to d significant digits, lies in
// [0.1, 10^d) (and for zero), fixed notation with d significant digits in w-4
// columns followed by 4 blanks; otherwise Ew.d.
std::string GField(double value, int width, int decimals);

// printf's %.*e of `value` (decimals < 0: 6) into buf, NUL-terminated.
std::string_view ScientificText(char* buf, std::size_t size, double value, int decimals);

// C conversions: one value as printf writes it with the one conversion
// `fmt` ("%.15g", "%9.6g", "%-12.4e", "%#.3f", ...), appended to `out`. The
// usual formats (flags '-' and '#', width, precision; g G e E f F) are
// converted here without the C library's format parsing, the same
// characters; any other format goes to the C library.
void AppendC(std::string& out, const char* fmt, double value);
std::string CText(const char* fmt, double value);
// %*d (%-*d for a negative width) and %*s.
void AppendInt(std::string& out, long long value, int width = 0);
void AppendText(std::string& out, std::string_view text, int width = 0);

// List-directed fields of a message record: a 32-bit integer in 11 columns,
// a double in 25 columns with 17 significant digits (fixed notation, 20
// columns plus 5 blanks, for magnitudes in [0.1, 1e17) and zero; exponent
// notation with three exponent digits otherwise).
std::string ListInt(int value);
std::string ListDouble(double value);

// One list-directed (free-format) record, for the solvers' messages and the
// engine's console lines and log: the line begins with a blank; adjacent
// texts are joined directly; a number is preceded by one blank, and a text
// that follows a number is preceded by one blank too. A record without items
// is an empty line.
class Record {
 public:
  Record& Text(std::string_view text);
  Record& Int(int value);
  Record& Real(double value);
  // The record without its line end.
  const std::string& Str() const { return m_line; }
  // Writes the record and a line end.
  void Write(std::FILE* out) const;

 private:
  void Start();
  std::string m_line;
  bool m_lastWasNumber = false;
  bool m_empty = true;
};

}  // namespace fortfmt

namespace fortfmt {

// One formatted record in the layout of a format literal such as
// "(i11,4x,4e16.6)" or "(A15, 2x,A5, 7x,A9)": the values are placed one after
// the other into the data descriptors Iw (I0), Ew.d, Fw.d, Gw.d and A (Aw),
// while nX, nH... and quoted texts are written as they come. Blanks between
// descriptors are ignored; a count before a descriptor or a parenthesised
// group repeats it; "/" starts a new line. Aw writes the leftmost w characters
// of a longer text and right-aligns a shorter one. When the values outlast the
// descriptors the layout starts again on a new line; the record ends before
// the first data descriptor that no value reaches, and blanks of nX are only
// written when something follows them. A literal without data descriptors
// takes no values.
class Layout {
 public:
  explicit Layout(std::string_view format);
  Layout& Int(long long value);
  Layout& Real(double value);
  Layout& Text(std::string_view text);
  // The lines of the record joined by line ends, without a final one.
  std::string Str() const;
  void Write(std::FILE* out) const;

  struct Item {
    char kind;  // 'I', 'E', 'F', 'G', 'A', 'X' (blanks), 'L' (literal), '/'
    int width;  // -1: A without a width
    int decimals;
    std::string literal;
  };

 private:
  void Place(char valueKind, long long i, double d, std::string_view t);
  void Advance();  // writes literals up to the next data descriptor
  std::vector<Item> m_items;
  std::size_t m_pos = 0;
  bool m_hasData = false;
  int m_pendingBlanks = 0;
  std::string m_text;
};

}  // namespace fortfmt
