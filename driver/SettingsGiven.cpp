// The settings a parse was given, where, and the warnings of those given
// more than once.
#include "driver/SettingsGiven.h"

#include <strings.h>

#include <cstdlib>
#include <map>

#include "driver/RunOptions.h"
#include "driver/Utilities.h"

namespace {

struct Setting {
  std::string key;
  std::vector<SettingGiven> given;
};
// In the order first given, so that the warnings come in the order of the
// words.
std::vector<Setting> s_settings;

// A /pcseed below 1 sets nothing: the seed before it stays.
bool SetsNoSeed(const std::string& key, const SettingGiven& g) {
  return key == "pcseed" && std::atoi(g.value.c_str()) < 1;
}

// What a setting is called when it was given under more than one name
// (as an option and as a file name of the synopsis, or by two options), and
// the verb that goes with it.
const std::map<std::string, std::pair<const char*, const char*>> kSharedNames = {
    {"bstrat", {"the first stratification covariate of the bootstrap", "is"}},
    {"simvar", {"the list of simulated variables", "is"}},
    {"d1", {"the column definitions and the data file", "are"}},
    {"report", {"the report", "is"}},
    {"dump", {"the dump", "is"}},
};

// The option name of words ("/n" of "/n 3"), or the whole first word.
std::string FirstWord(const std::string& words) { return words.substr(0, words.find(' ')); }

std::string Shown(const SettingGiven& g, bool withSource) {
  std::string shown = VisibleText(g.words);
  if (withSource) shown += " (" + DescribeSource(g.source) + ")";
  return shown;
}

std::string RepeatedLine(const Setting& s) {
  bool oneName = true, fromFlagFile = false;
  for (const SettingGiven& g : s.given) {
    oneName = oneName && strcasecmp(FirstWord(g.words).c_str(),
                                    FirstWord(s.given[0].words).c_str()) == 0;
    fromFlagFile = fromFlagFile || !g.source.flagFile.empty();
  }
  const auto shared = kSharedNames.find(s.key);
  const bool byName = oneName || shared == kSharedNames.end();
  const std::string what = byName ? "option " + VisibleText(FirstWord(s.given[0].words)) + " is"
                                  : std::string(shared->second.first) + " " +
                                        shared->second.second;
  const size_t n = s.given.size();
  std::vector<std::string> shown;
  for (const auto& given : s.given) shown.push_back(Shown(given, fromFlagFile));
  // The occurrence in force: the last, but for a seed the last that sets one.
  size_t used = n;
  while (used > 0 && SetsNoSeed(s.key, s.given[used - 1])) --used;
  std::string outcome;
  if (used == n)
    outcome = std::string("the ") + (n == 2 ? "later" : "last") + " one is used, " +
              VisibleText(s.given.back().words);
  else if (used > 0)
    outcome = "the one used is " + VisibleText(s.given[used - 1].words) +
              ", the last that sets a seed";
  else
    outcome = "none sets a seed, so the run draws with seed " + std::to_string(iPCSeed);
  return what + " given " + (n == 2 ? "twice" : std::to_string(n) + " times") + ", as " +
         ListedInWords(shown) + ": " + outcome;
}

}  // namespace

std::string DescribeSource(const WordSource& source) {
  if (source.flagFile.empty()) return "the command line";
  return "flag file '" + VisibleText(source.flagFile) + "', line " + std::to_string(source.line);
}

void ClearSettingsGiven() { s_settings.clear(); }

void NoteSettingGiven(const std::string& key, const std::string& words,
                      const std::string& value, const WordSource& source) {
  for (Setting& s : s_settings) {
    if (s.key != key) continue;
    s.given.push_back({words, value, source});
    return;
  }
  s_settings.push_back({key, {{words, value, source}}});
}

const SettingGiven* LastSettingGiven(const std::string& key) {
  for (const Setting& s : s_settings)
    if (s.key == key) return &s.given.back();
  return nullptr;
}

std::vector<std::string> SettingsGivenWarnings() {
  std::vector<std::string> lines;
  for (const Setting& s : s_settings) {
    bool differ = false;
    for (const SettingGiven& g : s.given) differ = differ || g.value != s.given[0].value;
    if (differ) lines.push_back(RepeatedLine(s));
  }
  const std::string seed = std::to_string(iPCSeed);
  // Each seed below 1 once, however often it was given.
  std::vector<std::string> noSeed;
  for (const Setting& s : s_settings)
    for (const SettingGiven& g : s.given)
      if (SetsNoSeed(s.key, g) && Member(VisibleText(g.words), noSeed) < 0)
        noSeed.push_back(VisibleText(g.words));
  for (const std::string& words : noSeed)
    lines.push_back(words +
                    " sets no seed (a seed is a whole number from 1 to 2147483647), so it is "
                    "ignored: the run draws with seed " + seed + ", as with /pcseed " + seed);
  if (iBootSeed == 0)
    lines.push_back("/boot 0 sets no seed of its own: its replicate is drawn from where seed " +
                    seed + " (/pcseed) left the random numbers, one draw past where /boot " +
                    seed + " begins, so it repeats the draws of /boot " + seed +
                    " from the second on, each one place earlier; seeds from 1 draw replicates "
                    "of their own");
  return lines;
}
