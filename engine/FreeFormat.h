#pragma once
// Free-format records of the engine's console lines and log: a record starts
// with one blank; each further item is preceded by one blank, except a text
// that directly follows another text; an integer is right-aligned in 11
// columns; a double takes 25 columns with 17 significant digits, fixed-point
// with five trailing blanks when 0.1 <= |x| < 1e17, otherwise in exponent
// form with a three-digit exponent (2.0000000000000000E-003); a text is
// written as it stands. An empty record is an empty line.

#include <cstdio>
#include <string>

class FreeRecord {
 public:
  FreeRecord& text(const std::string& s);
  FreeRecord& integer(long long v);
  FreeRecord& real(double v);
  // The record without its line end.
  const std::string& str() const { return m_line; }
  // Writes the record and a line end.
  void write(FILE* out) const;

 private:
  void separate(bool isText);
  std::string m_line;
  bool m_empty = true;
  bool m_lastWasText = false;
};

// One double as a free-format item (25 columns, no separator).
std::string FreeFormatReal(double v);

// A double in the edit descriptor Ew.d: "0." and d significant digits, then
// the exponent ("E+01"; beyond two exponent digits the "E" gives way to the
// third digit), right-aligned in w columns; asterisks when it does not fit.
std::string FortranEFormat(double v, int w, int d);
