#pragma once
// The option table of the command line (driver/CommandLineOptions.cpp), as
// the parse of one option (driver/ParseOption.cpp) reads it.
#include <vector>

#include "driver/CommandLine.h"
#include "driver/CommandLineOptions.h"
#include "driver/ListOptionValues.h"

class CTarvex;

// File: a word that names a file, which may not be empty: an empty name
// (a script's empty variable) would write no report, or read no file, in
// silence.
enum class Value { None, Word, File };

struct OptionRow {
  const char* name;
  Value value;
  NumberRule number;    // what a numeric value must be; kAny for text
  const char* missing;  // message when the value word is missing
  // Sets what the option sets (w: the option word as written, v: its
  // value); false after an error line, when the value cannot be read whole.
  bool (*apply)(CTarvex& t, ParseFlags& f, const char* w, const char* v);
};

// The row of an option (its name without the "/"), letter case ignored;
// null for a name the table does not hold.
const OptionRow* FindOptionRow(const char* name);

// A list read whole goes into its setting; one that is not stops the parse
// with the reader's line.
template <class T>
inline bool Apply(const ListRead<T>& read, std::vector<T>& to) {
  if (!read.problem.empty()) {
    RefuseWord(read.problem);
    return false;
  }
  to = read.items;
  return true;
}

