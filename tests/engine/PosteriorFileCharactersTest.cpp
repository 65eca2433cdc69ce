// Every character of tests/CharacterSet.h put at every token boundary of
// every line of "posteriors.dat" (the two count records and the values).
// Each case is either refused (its text is not read whole: the run ends,
// naming the line and the character), or read as the unchanged file is
// read (the same values), or read as its text writes it: a value whose
// changed text is still one number is that number, and a count that is
// another whole number makes a file of other counts, which is not used.
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "driver/TextCharacters.h"
#include "driver/Utilities.h"
#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "engine/PosteriorFile.h"
#include "tests/CharacterSet.h"
#include "tests/LinePlaces.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

class PosteriorFileCharacters : public EngineTest {};

// The file of two subjects and one random effect as the writer writes it.
const char kFile[] =
    "         2     # subjects\n"
    "         1     # random effects\n"
    "  0.50000000000000000     \n"
    "  -1.5000000000000000     \n"
    "   2.0000000000000000     \n"
    "  0.25000000000000000     \n";

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Whether the text is one number as the file writes it (a sign allowed).
bool IsOneNumber(const std::string& text) {
  char* end = nullptr;
  if (text.empty() || !std::strchr("+-.0123456789", text[0])) return false;
  std::strtod(text.c_str(), &end);
  return *end == '\0';
}

TEST_F(PosteriorFileCharacters, EveryCharacterAtEveryPlace) {
  zudodlocalvariables.choleskyfactor.create("choleskyfactor", 1, 1, 2);
  std::vector<std::string> lines;
  std::istringstream in(kFile);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  WriteFileText("posteriors.dat", kFile);
  std::vector<double> base;
  std::string problem;
  ASSERT_TRUE(ReadPosteriorFile(2, 1, base, problem)) << problem;
  ASSERT_EQ(base, (std::vector<double>{0.5, -1.5, 2.0, 0.25}));
  int refused = 0, same = 0, written = 0, failed = 0;
  for (size_t line = 0; line < lines.size(); ++line) {
    for (const lineplaces::Place& place : lineplaces::PlacesOf(lines[line], "")) {
      for (const charset::Character& c : charset::All()) {
        const std::string changed = lineplaces::With(lines[line], place, c);
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) text += (i == line ? changed : lines[i]) + "\n";
        WriteFileText("posteriors.dat", text);
        std::vector<double> values;
        bool notWhole = false;
        const bool read = ReadPosteriorFile(2, 1, values, problem, &notWhole);
        const std::string where = "line " + std::to_string(line + 1);
        std::string verdict;
        if (notWhole) {
          // Refused: the run ends with the problem, which names the line and
          // the character.
          if (problem.find(where) == std::string::npos ||
              (problem.find(VisibleText(c.bytes)) == std::string::npos &&
               problem.find(CharacterInWords(c.bytes, 0)) == std::string::npos))
            verdict = "refused without naming the line and the character: " + problem;
          else
            ++refused;
        } else if (read && values == base) {
          ++same;
        } else if (read && line >= 2 && IsOneNumber(Trimmed(changed)) &&
                   values[line - 2] == std::strtod(Trimmed(changed).c_str(), nullptr)) {
          ++written;  // another number, as written
        } else if (!read && line < 2 && problem.find("this run has") != std::string::npos) {
          ++written;  // another count, as written: a file of other counts
        } else {
          verdict = std::string(read ? "read otherwise" : "not used: " + problem);
        }
        if (verdict.empty()) continue;
        ++failed;
        ADD_FAILURE() << "line " << line + 1 << ", " << c.name << " " << place.words << ": "
                      << verdict << "\n  (line: '" << VisibleText(changed) << "')";
      }
    }
  }
  std::printf("  posteriors.dat: %d cases: %d refused, %d read the same, %d read as written, "
              "%d failed\n",
              refused + same + written + failed, refused, same, written, failed);
}

}  // namespace
