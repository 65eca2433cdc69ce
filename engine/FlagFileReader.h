#pragma once
// Reads the engine flag files one free-format record at a time. Each record
// starts on a new line; its values are separated by blanks, tabs or commas,
// and a record whose values are not all on one line goes on to the next
// lines; a "/" ends a record early, leaving its remaining values unread.
// Lines are held whole, so no line length can overflow anything.

#include <cstdio>
#include <string>
#include <vector>

class FlagFileReader {
 public:
  // Kinds of value a record asks for.
  enum Kind { Integer, Real };

  // One value of a record: given (read from the file) or not (the record was
  // ended early by "/"), with its text and line when given.
  struct Value {
    bool given = false;
    long long i = 0;
    double r = 0;
    std::string text;
    int line = 0;
  };

  explicit FlagFileReader(FILE* file) : m_file(file) {}

  // Reads the next record with values of the given kinds. False at the end of
  // the file or when a value cannot be read as its kind; the values are then
  // not to be used.
  bool read(const std::vector<Kind>& kinds, std::vector<Value>& values);

  // After a read that failed on a value: the value's text, its kind and
  // its line (counted from 1); the text is empty after a read that failed
  // at the end of the file.
  const std::string& badValue() const { return m_badValue; }
  Kind badKind() const { return m_badKind; }
  int line() const { return m_line; }

  // After a read that succeeded: the first line without a value that the
  // record went on past (0: none), which moves the record and every later
  // one down a line from where a file of one record a line has them; and
  // the text after the record's values on its last line, which is not read
  // (empty when there is none, or when a "/" ends the record).
  int emptyLine() const { return m_emptyLine; }
  const std::string& textAfter() const { return m_textAfter; }

 private:
  bool nextLine(std::string& line);
  FILE* m_file;
  bool m_firstLine = true;  // may begin with a byte-order mark
  int m_line = 0;
  std::string m_badValue;
  Kind m_badKind = Integer;
  int m_emptyLine = 0;
  std::string m_textAfter;
};

// Parses a whole token as a whole number (optional sign, digits only); one
// beyond the range of a long long is held at its nearer end.
bool ParseFlagInteger(const std::string& token, long long& value);
// Parses a whole token as a real (Fortran forms: "1", "1.5", ".5", "1e-3",
// "1d-3", "1.5D+2").
bool ParseFlagReal(const std::string& token, double& value);
