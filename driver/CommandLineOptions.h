#pragma once
// The option table of the command line (driver/CommandLineOptions.cpp) and
// the positional words, as used by CTarvex::ProcessCommandLineArgs.
#include <string>
#include <vector>

#include "driver/OptionValues.h"

class CTarvex;

// What one word list (the command line, or one flag file) has seen so far.
struct ParseFlags {
  bool outFileGiven = false;    // /out_file: no positional report name
  bool splusFileGiven = false;  // /splus_dump: no positional S-PLUS name
  bool helpRequested = false;   // /? or /help
};

// Whether name (an option word without its "/" or "-") is an option.
bool IsOptionName(const char* name);
// Every option name, as the parser spells it ("?" and "help" included).
std::vector<std::string> OptionNames();
// The rule a numeric option's value is checked by; null for an option whose
// value is no number, or is checked by its own code (/m, a method number).
const NumberRule* OptionNumberRule(const char* name);

// What a word reads as: "@" and a file name; an option ("-" and anything, or
// "/" and an option name, or "/" and a name that is no path: one without a
// further "/" that names no existing file); anything else, an absolute path
// or an empty word among them.
enum class WordKind { FlagFile, Option, Plain };
WordKind KindOfWord(const char* word);

// Handles the option at argv[i], consuming its value words; i is left on the
// word after them. Returns 1 to go on, 0 when the parse fails (a message or
// the usage text was printed).
int ParseOption(CTarvex& state, ParseFlags& flags, int argc, char** argv,
                int& i);

// The positional words (count of them from words[0]): column definitions
// and data file unless /d1 gave them, then the report and the S-PLUS file
// unless an option of the same word list named them. A later word that reads
// as an option or a flag file, and a word left over, are refused. Returns the
// result of the stratification limits, or 0 after an error line.
// first is the index of words[0] in the word list (for where each was
// written). A file name that a flag file gives beginning with "#" is
// refused: a flag file has no comments, and the words of one would name the
// files.
int ParsePositionalArgs(CTarvex& state, const ParseFlags& flags, int count,
                        char** words, int first);

// Conversions of option values: integers as atol does (no digits give 0;
// values beyond the int range are held at its ends), reals as atof does,
// and the quote removal of the options that strip quotes.
int OptionInt(const char* text);
double OptionReal(const char* text);
// A real read the way the LAGL and BLUP tolerances are: "%f" into a
// single-precision number that starts at -1.0, then widened.
double SinglePrecisionTolerance(const char* text);
std::string OptionUnquoted(const char* text);
// What is wrong with the value of an option that names a covariate (/bstrat,
// /pstrat1, ...), as the text of one error line: a value that is no name
// (letters, digits and '_', beginning with a letter or '_'); "" when it is
// one.
std::string CovariateNameProblem(const char* option, const std::string& value);
