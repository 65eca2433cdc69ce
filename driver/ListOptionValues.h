#pragma once
// The values of the command line's list options: /xe (the numbers of the
// optional fixed effects), /simvar (the simulated variables) and the
// predictive check's lists (driver/PredCheckListValues.cpp). Each reader
// reads the whole value or says what it cannot read: a list read in part
// would switch on, simulate, bin or check other than the user wrote, so the
// option's whole value is refused then.
#include <string>
#include <vector>

// What a list reader read, and the error line (without "Error: ") when it
// could not read the whole value; empty when it did. notes: warning lines
// (without "Warning: ") of what the grammar reads, but maybe not as meant.
template <class T>
struct ListRead {
  std::vector<T> items;
  std::string problem;
  std::vector<std::string> notes;
};

// /xe: runs of digits, each one fixed-effect number (at most 2147483647),
// separated by runs of '_' and '-' ("0_5", "2-3_7"); an empty value is an
// empty list. option is the option word as written.
ListRead<int> ReadEnableList(const char* option, const char* text);

// /simvar and /simvary: variable names (a letter, then letters, digits and
// '_') separated by commas, blanks around each name allowed ("C,Ke",
// " C , Ke "). An empty value, text that is no name and an element with no
// name (two commas, a comma at the end) are refused.
ListRead<std::string> ReadSimVarList(const char* option, const char* text);

// /predcenters and /predboundaries (and the list of a /predbin element):
// numbers separated by commas, blanks around each allowed ("1, 2.5,4"). An
// empty value, an empty item and an item that is no number whole ("4e",
// "2 6") are refused.
ListRead<double> ReadBinNumbers(const char* option, const std::string& text);

// /pcpi (external false) and /pcpe (true): per observed variable one
// element, the elements separated by ';' (text after the last ';' is an
// element when it holds more than blanks); in an element, every longest
// run of digits and '.' is one percent and every other character separates
// them ("5-50-95"); a /pcpe element "-" is an empty list. Refused: an empty
// element before a ';', an element without a number, a run that is no
// number ("5..5"), a percent outside 0 to 100. A letter or a comma between
// digits among the numbers is noted.
ListRead<std::vector<double>> ReadPercentLists(const char* option, const std::string& text,
                                               bool external);

// /bql: per observed variable, separated by ';' as /pcpi, "1" (on) or "0"
// (off), blanks around allowed; anything else, and an empty element before
// a ';', is refused.
ListRead<bool> ReadBqlList(const char* option, const std::string& text);

// /ycat: per observed variable one element ended by ';' (text after the
// last ';' is refused), each the category boundaries, read as the numbers
// of /pcpi; an empty element gives none. Refused besides: an element of
// text without a number, a run that is no number, and a '-' right before a
// number it does not follow ("-1 2"): a boundary cannot be negative.
ListRead<std::vector<double>> ReadCategoryLists(const char* option, const std::string& text);

// /predbin: per observed variable one element ended by ';' (text after the
// last ';' is refused): its words are "prednobin", "predkmeans",
// "predcenters" or "predboundaries" (letter case ignored), the last two
// followed by one word, their list of numbers (ReadBinNumbers); an empty
// element sets nothing (method -1). Any other word, and a word after those,
// is refused.
struct BinningSetting {
  int method = -1;   // 0 to 3, as iWhichBinOption; -1: none
  std::string list;  // the centres or boundaries of methods 2 and 3
};
ListRead<BinningSetting> ReadBinningList(const char* option, const std::string& text);
