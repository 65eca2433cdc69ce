// An observation column written in words: obs() translates them with its
// name-number pairs, before or after a row filter, and a fit of the counts
// so written reads and scores as the counts written as numbers.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The model folder's data.csv with each incidence count of 0 to 3 written
// as a word (in changing letter case: the words match without regard to
// case), and a column KEEP that the filter of the second form passes.
std::string DataInWords() {
  const char* const words[] = {"none", "One", "TWO", "three"};
  std::ifstream in(ModelFile("data.csv"));
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("##", 0) == 0) {
      out << line << ", KEEP\n";
      continue;
    }
    if (line.empty() || line[0] == '#') {
      out << line << "\n";
      continue;
    }
    std::vector<std::string> f = CsvLineFields(line);
    const int count = std::stoi(f[2]);
    if (count < 4) f[2] = words[count];
    for (size_t i = 0; i < f.size(); ++i) out << (i ? ", " : "") << f[i];
    out << ", yes\n";
  }
  return out.str();
}

// The model folder's cols.txt with its obs() statement replaced.
std::string ColsWithObs(const std::string& obs) {
  std::string cols = ReadAll(ModelFile("cols.txt"));
  const size_t at = cols.find("obs(");
  return cols.substr(0, at) + obs + cols.substr(cols.find('\n', at));
}

TEST(CbppWordCategories, ReadAndScoreAsTheCountsTheyName) {
  datatest::TempDir numbers;
  const ExeRun plain = RunModelExe(numbers, "/n 0 /opcodes");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string listing = ReadAll(numbers.Path("OpCodes.txt"));
  const double ll = NumberAfter(ReadAll(numbers.Path("out.txt")), "LogLikelihood =");
  ASSERT_FALSE(listing.empty());
  ASSERT_TRUE(std::isfinite(ll));

  const char* const statements[] = {
      "obs(incidence = INCIDENCE (\"none\" = 0, \"one\" = 1, \"two\" = 2, three = 3))",
      "obs(incidence = INCIDENCE (none = 0 one = 1 two = 2 three = 3) (KEEP = yes))",
      "obs(incidence = INCIDENCE (KEEP = yes) (\"none\" = 0, \"one\" = 1, \"two\" = 2, "
      "\"three\" = 3))",
  };
  for (const char* obs : statements) {
    SCOPED_TRACE(obs);
    datatest::TempDir words;
    words.Write("cols.txt", ColsWithObs(obs));
    words.Write("data.csv", DataInWords());
    const ExeRun r = RunModelExe(words, "/n 0 /opcodes", words.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, plain.err);  // no warning about the words
    EXPECT_EQ(ReadAll(words.Path("OpCodes.txt")), listing);
    EXPECT_EQ(NumberAfter(ReadAll(words.Path("out.txt")), "LogLikelihood ="), ll);
  }
}

}  // namespace
