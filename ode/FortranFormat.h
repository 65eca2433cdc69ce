#pragma once
// Fixed-layout text fields and records in the style of Fortran edit
// descriptors. The ODE solvers build their "fort.27" messages with these, and
// the engine's log uses the same fields, so both files share one rendering.
#include <cstdio>
#include <string>
#include <string_view>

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
