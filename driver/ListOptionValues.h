#pragma once
// The values of the command line's list options that the parser reads
// itself: /xe (the numbers of the optional fixed effects) and /simvar (the
// simulated variables). Each reader reads the whole value or says what it
// left: a list read in part would switch on, or simulate, less than the
// user wrote, so the option's whole value is refused then.
#include <string>
#include <vector>

// What a list reader read, and the error line (without "Error: ") when it
// could not read the whole value; empty when it did.
template <class T>
struct ListRead {
  std::vector<T> items;
  std::string problem;
};

// /xe: runs of digits, each one fixed-effect number, separated by runs of
// '_' and '-' ("0_5", "2-3_7"); an empty value is an empty list. option is
// the option word as written.
ListRead<int> ReadEnableList(const char* option, const char* text);

// /simvar and /simvary: variable names (a letter, then letters, digits and
// '_') separated by commas, blanks around each name allowed ("C,Ke",
// " C , Ke "). An empty value, text that is no name and an element with no
// name (two commas, a comma at the end) are refused.
ListRead<std::string> ReadSimVarList(const char* option, const char* text);
