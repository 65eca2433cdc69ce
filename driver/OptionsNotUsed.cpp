// Warnings for command-line options that the estimation will not use
// because the run was not marked as coming from the front end.
#include "driver/OptionsNotUsed.h"

#include <cstdio>

#include "driver/CommandLineOptions.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

namespace {

// Builds the warning lines about options and flag-file records that a run leaves unused, and
// writes them to standard error. OptionsNotUsed walks a table that pairs option names with engine
// settings, converts the option's word to a number and compares it with the value in force: a flag
// file's stored one first, else ZUDOD's own. The builders turn their arguments into text and print
// nothing; the two Warn functions feed them the run's global state and print from the first
// process.
enum class Read { Int, Real, Tolerance };

// Ties one option to the setting it feeds. The order of the rows in kRules is the order of the
// warnings, and a row with no fallback text can warn only through a value a flag file stored.
struct Rule {
  const char* option;   // name in the option table
  const char* setting;  // engine setting it feeds
  bool zudodOnly;       // only ZUDOD (method 1) reads the setting this way
  Read read;            // how the option's value word is converted
  // ZUDOD's own value without a front-end option when no flag file sets
  // it, with what it means; null: the option's value stays.
  const char* fallback;
  double fallbackValue;
};

const Rule kRules[] = {
    {"xisample", "nsampset", true, Read::Int, "ZUDOD takes 300 importance samples per subject",
     300},
    {"xstartfromsavedposteriors", "itestposter", true, Read::Int,
     "ZUDOD does not start from saved posteriors", 0},
    {"ximpsampdof", "impsampdof", true, Read::Int, nullptr, 0},
    {"xmapassist", "impmapflag", true, Read::Int, nullptr, 0},
    {"xscramble", "iflagscramble", true, Read::Int, nullptr, 0},
    {"xaccratio", "accratio", true, Read::Real, nullptr, 0},
    {"xnonomegaburn", "ifreezeomegaburn", true, Read::Int, nullptr, 0},
    {"xnp", "iflagnp", false, Read::Int, nullptr, 0},
    {"xrestart", "iflagrestart", false, Read::Int, nullptr, 0},
    {"xnorderagq", "norderagq", false, Read::Int, nullptr, 0},
    {"xfocehess", "iflagfocehess", false, Read::Int, nullptr, 0},
    {"xstderr", "iflagstderr", false, Read::Int, nullptr, 0},
    {"xblndig", "ndigitblup", false, Read::Int, nullptr, 0},
    {"xlandig", "ndigitlagl", false, Read::Int, nullptr, 0},
    {"xbltol", "tolmodlinz", false, Read::Tolerance, nullptr, 0},
    {"xlatol", "tolstderr", false, Read::Tolerance, nullptr, 0},
    {"xpcwresnrep", "nrep_pcwres", false, Read::Int, nullptr, 0},
    {"xmapnp", "ngetmapnp", false, Read::Int, nullptr, 0},
};

const char kFrontEnd[] =
    "a front-end option (/xmcpem, /xpemrunall, /xpresample, /xsirsamp or /xburnin)";

double ValueOf(const std::string& word, Read read) {
  switch (read) {
    case Read::Int: return OptionInt(word.c_str());
    case Read::Real: return OptionReal(word.c_str());
    case Read::Tolerance: return SinglePrecisionTolerance(word.c_str());
  }
  return 0;
}

// Whether the value in force is the one the option asked for; a tolerance
// option is read in single precision, so it asks for that much.
bool Same(Read read, double inForce, double wanted) {
  // Rounding both sides lets a float 0.1 that was widened to double (0.100000001490116) match the
  // double 0.1, which an exact comparison would report as a difference.
  if (read == Read::Tolerance) return static_cast<float>(inForce) == static_cast<float>(wanted);
  return inForce == wanted;
}

// The last value a flag file stored for the setting; null when none did.
const FlagFileSetting* StoredBy(const std::vector<FlagFileSetting>& settings,
                                const char* setting) {
  const FlagFileSetting* last = nullptr;
  // The scan does not stop at the first match, so the last entry for the setting wins.
  for (const FlagFileSetting& s : settings)
    if (s.setting == setting) last = &s;
  return last;
}

}  // namespace

// Rows are filtered by method and by whether the option was given before a value is compared. With
// method 1 and no stored nsampset, /xisample 1000 differs from the fallback 300 and yields a
// warning, while /xisample 300 yields none.
std::vector<std::string> OptionsNotUsed(const std::map<std::string, std::string>& given,
                                        int method, bool fromFrontEnd,
                                        const std::vector<FlagFileSetting>& settings) {
  std::vector<std::string> lines;
  if (fromFrontEnd) return lines;
  char line[600];
  for (const Rule& rule : kRules) {
    if (rule.zudodOnly && method != 1) continue;
    const auto option = given.find(rule.option);
    if (option == given.end()) continue;
    const double wanted = ValueOf(option->second, rule.read);
    const FlagFileSetting* stored = StoredBy(settings, rule.setting);
    // A stored value is looked at before the fallback: with nsampset stored as 1000, /xisample
    // 1000 stays silent although the fallback is 300.
    if (stored) {
      if (Same(rule.read, stored->value, wanted)) continue;
      std::snprintf(line, sizeof line,
                    "Warning: /%s %s is not used: %s (record %d) sets %.15g. The engine flag "
                    "files are read, and replace these options, unless %s is given; "
                    "/xmcpem 0 keeps the command line's options.\n",
                    rule.option, option->second.c_str(), stored->file.c_str(), stored->record,
                    stored->value, kFrontEnd);
    } else if (rule.fallback) {
      if (Same(rule.read, rule.fallbackValue, wanted)) continue;
      std::snprintf(line, sizeof line,
                    "Warning: /%s %s is not used: %s unless %s is given; /xmcpem 0 keeps the "
                    "command line's options.\n",
                    rule.option, option->second.c_str(), rule.fallback, kFrontEnd);
    } else {
      // Neither a flag file nor a fallback replaces the option's value, so there is nothing to
      // warn about.
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

// Names the line where reading stopped, the word found there and the setting its record feeds;
// wholeNumber chooses which kind of number the message says was expected.
std::string FlagFileStopWarning(const FlagFileStop& stop) {
  return "Warning: engine flag file '" + stop.file + "', line " + std::to_string(stop.line) +
         ": '" + VisibleText(stop.text) + "' is not " +
         (stop.wholeNumber ? "a whole number" : "a number") + ", so record " + std::to_string(stop.record) + " (" + stop.setting +
         ") and the records after it are not read; the settings they hold are not set by "
         "the file.\n";
}

// The two findings are independent, so the result can hold no line, one or two. head stops before
// the line number because the first message names the empty line and the second the line where the
// record ended.
std::string FlagFileNoteWarning(const FlagFileNote& note) {
  const std::string head = "Warning: engine flag file '" + note.file + "', line ";
  const std::string record =
      "record " + std::to_string(note.record) + " (" + note.setting + ")";
  std::string text;
  if (note.emptyLine > 0)
    text += head + std::to_string(note.emptyLine) + " is empty: " + record +
            " is read past it, on line " + std::to_string(note.lastLine) +
            ", and each record after it from the lines that follow; an empty line does not "
            "stand for a record.\n";
  if (!note.textAfter.empty())
    text += head + std::to_string(note.lastLine) + ": '" + VisibleText(note.textAfter) +
            "' after what " + record + " takes is not read: each record is read from a line of its own.\n";
  return text;
}

void WarnOfOptionsNotUsed() {
  if (!IsFirstProcess()) return;
  for (const FlagFileNote& note : flagfilenotes())
    std::fputs(FlagFileNoteWarning(note).c_str(), stderr);
  for (const FlagFileStop& stop : flagfilestops())
    std::fputs(FlagFileStopWarning(stop).c_str(), stderr);
  // bRunFromUI silences only the option lines; the notes and stops above are written either way.
  for (const std::string& line :
       OptionsNotUsed(tarvex.optionsGiven, iMethod, tarvex.bRunFromUI != 0, flagfilesettings()))
    std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string NonparametricStepNotRun(const std::map<std::string, std::string>& given,
                                    int method) {
  const auto option = given.find("xnp");
  // A value below 1 asks for no step, so /xnp 0 stays as silent as a missing option.
  if (option == given.end() || OptionInt(option->second.c_str()) < 1) return std::string();
  const char* why = method == 6 ? "the naive pooled method (/m 6) has no random effects to "
                                  "follow with a nonparametric step"
                    : method == 100 ? "the built-in sampler (/m 100) is not followed by a "
                                      "nonparametric step"
                                    : nullptr;
  // Methods other than 6 and 100 leave why null and get no warning.
  if (!why) return std::string();
  return "Warning: /xnp " + option->second + " is not used: " + why + ".\n";
}

void WarnIfNonparametricStepNotRun() {
  if (!IsFirstProcess()) return;
  // An empty result writes nothing, so it needs no test of its own.
  std::fputs(NonparametricStepNotRun(tarvex.optionsGiven, iMethod).c_str(), stderr);
  std::fflush(stderr);
}
