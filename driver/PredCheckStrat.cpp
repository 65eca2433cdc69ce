#include "driver/PredCheckStrat.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "data/TextScan.h"
#include "driver/CommandLine.h"
#include "driver/RunOptions.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

const char kBracketedChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_ \t[]:";

// A syntax error, with the value gathered (all of it, or as far as it was
// gathered) as written.
void RefuseSyntax(const std::string& what, const std::string& text) {
  RefuseWord("pstrat syntax error" + what +
             (text.empty() ? std::string() : ", in /pstrat \"" + VisibleText(text) + "\""));
}

// Parses the bracketed form into a new list and map; prints the message and
// returns false on a syntax error.
bool ParseBracketed(const std::string& text, std::vector<std::string>& common,
                    std::map<std::string, std::vector<std::string>>& byObs) {
  const char* p = text.c_str();
  if (!SeeChar(p, '[')) {
    RefuseSyntax(": '[' expected", text);
    return false;
  }
  while (*ScanWhite(p)) {
    std::string name;
    if (SeeId(p, name, 0)) {
      if (!SeeChar(p, ':')) {
        common.push_back(name);
        continue;
      }
      if (!SeeChar(p, '[')) {
        RefuseSyntax(": stratification for '" + name + "' requires '['", text);
        return false;
      }
      std::vector<std::string> covariates;
      for (;;) {
        std::string cov;
        if (SeeChar(p, ']') || !*ScanWhite(p)) break;
        if (!SeeId(p, cov, 0)) {
          RefuseSyntax(": stratification for '" + name + "' requires id or ']'", text);
          return false;
        }
        covariates.push_back(cov);
      }
      byObs[name] = covariates;
    } else if (SeeChar(p, ']')) {
      // closes the outer bracket
    } else {
      RefuseSyntax(": id or ']' expected", text);
      return false;
    }
  }
  return true;
}

// A character no stratification holds, at byte pos of the gathered value.
void RefuseOddCharacter(const std::string& text, size_t pos) {
  RefuseWord("/pstrat \"" + VisibleText(text) + "\": " + CharacterInWords(text, pos) +
             " is no part of a stratification, which holds covariate names (letters, digits "
             "and '_'), blanks, ':' and brackets, as in /pstrat \"[WT CObs:[SEX]]\"");
}

}  // namespace

std::string ParseStratValue(const std::string& value) {
  if (value.size() > 1 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

int ParseStrat(const char* name, char* option, int& remaining, char**& words,
               std::string& out) {
  if (strcasecmp(option, name) != 0) return 2;
  if (haveNewStratArgs) {
    RefuseWord(std::string("New pstrat syntax is already used, '") + name +
               "' is incompatible with that");
    return 1;
  }
  haveOldStratArgs = true;
  if (remaining < 2) {
    RefuseWord("Expected predcheck stratification covariate");
    return 1;
  }
  ++words;
  --remaining;
  out = ParseStratValue(*words);
  return 0;
}

int ParseNewStrat(int& remaining, char**& words) {
  // Gather the value: whole words, joined by one blank, until the bracket
  // depth is back at 0 after a word.
  std::string text;
  int depth = 0;
  bool closedOnce = false;
  bool hasBracket = false;
  int used = 0;
  while (used + 1 < remaining) {
    const char* w = words[used + 1];
    ++used;
    if (used > 1) text += ' ';
    for (const char* p = w; *p; ++p) {
      if (*p == '[') {
        hasBracket = true;
        if (!closedOnce) ++depth;
      } else if (*p == ']') {
        hasBracket = true;
        if (--depth < 0) {
          RefuseSyntax(": open/close brace mismatch", text + w);
          return 0;
        }
        if (depth == 0) closedOnce = true;
      }
    }
    text += w;
    if (depth == 0) break;
  }
  if (depth > 0) {
    RefuseSyntax("", text);
    return 0;
  }

  if (!hasBracket) {
    // Plain form: one covariate for every observed variable. The scanner
    // would skip a "#" and what follows it as a comment, and line ends.
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    std::string id;
    if (*p && !std::strchr(kBracketedChars, *p)) {
      RefuseOddCharacter(text, static_cast<size_t>(p - text.c_str()));
      return 0;
    }
    if (!SeeId(p, id, 0)) {
      RefuseSyntax(": id or '[' expected", text);
      return 0;
    }
    // The plain form is one covariate: what follows it would be dropped.
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) {
      RefuseWord("/pstrat \"" + VisibleText(text) + "\": '" + VisibleText(p) +
                 "' after the covariate " + id +
                 " is not read; several covariates are written in brackets, as in /pstrat "
                 "\"[WT SEX]\"");
      return 0;
    }
    commonStrats.assign(1, id);
    individualStrats.clear();
  } else {
    // The scanner would take "#" for the start of a comment, and drop the
    // rest of the value.
    if (const size_t odd = text.find_first_not_of(kBracketedChars); odd != std::string::npos) {
      RefuseOddCharacter(text, odd);
      return 0;
    }
    if (text.front() != '[' || text.back() != ']') {
      RefuseSyntax("", text);
      return 0;
    }
    if (haveOldStratArgs) {
      RefuseWord("Old pstrat syntax is already used, the new one is incompatible with that");
      return 0;
    }
    haveNewStratArgs = true;
    std::vector<std::string> common;
    std::map<std::string, std::vector<std::string>> byObs;
    if (!ParseBracketed(text, common, byObs)) return 0;
    commonStrats.swap(common);
    individualStrats.swap(byObs);
  }
  words += used;
  remaining -= used;
  return 1;
}

int CheckStratLimits() {
  if (commonStrats.size() > 3) {
    std::fprintf(stderr,
                 "Error: Not more than 3 common predcheck stratification covariates "
                 "is supported\n");
    return 0;
  }
  for (const auto& entry : individualStrats) {
    if (entry.second.size() > 3) {
      std::fprintf(stderr,
                   "Error: Not more than 3 individual predcheck stratification "
                   "covariates is supported, but %d is provided for '%s'\n",
                   static_cast<int>(entry.second.size()), entry.first.c_str());
      return 0;
    }
  }
  return 1;
}
