// The /predx names of a predictive check of the bundled example, by the
// executable: a name the model lacks (or one without its ';') is refused
// before any file is opened, with status 1 and one line that names it; a
// model variable that has a value only while a subject runs (a
// compartment's amount) is found by asking the model at the first
// observation, and asking it leaves the check's random draws as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/data/DataTestUtil.h"

namespace {

struct CheckRun {
  int status = -1;
  std::string err;
  std::string folder;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CheckRun PredCheck(const datatest::TempDir& dir, const std::string& sub, const std::string& predx) {
  CheckRun r;
  r.folder = dir.path() + "/" + sub + "/";
  const std::string command =
      "mkdir '" + r.folder + "' && cd '" + r.folder + "' && '" TARVEX_EXE
      "' /predn 2 /predname \"CObs;\" /pcpi \"50;\" /predx '" + predx + "' '" TARVEX_SOURCE_DIR
      "/examples/cols.txt' '" TARVEX_SOURCE_DIR "/examples/data.csv' > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = ReadAll(r.folder + "err.txt");
  return r;
}

// Column k of every data line of a CSV file.
std::vector<std::string> Column(const std::string& path, size_t k) {
  std::istringstream in(ReadAll(path));
  std::vector<std::string> out;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) f.push_back(field);
    if (k < f.size()) out.push_back(f[k]);
  }
  return out;
}

}  // namespace

TEST(PredCheckXAxis, UnknownNamesRefusedModelVariablesAsked) {
  datatest::TempDir dir;
  const struct {
    const char* predx;
    const char* refused;  // the start of the error line, or null when the check runs
  } cases[] = {
      {"tad;", "Error: /predx \"tad;\": 'tad' is no variable of the model, so every "
               "observation would be put at x = 0 (names are case-sensitive: /predx takes "
               "'TAD'); the x axis can be t (time), TAD (time after the last dose), PRED "
               "(population prediction), DV (observed value) or a variable of the model (its "
               "covariates: WT)\n"},
      {"Conc;", "Error: /predx \"Conc;\": 'Conc' is no variable of the model"},
      {"DV;A2", "Error: /predx \"DV;A2\": 'A2' has no ';' after it"},
      {"A1;", nullptr},
      {"Vmax;", nullptr},
      {"t", nullptr},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.predx);
    const CheckRun r = PredCheck(dir, "run" + std::to_string(i), c.predx);
    if (c.refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind(c.refused, 0), 0u) << r.err;
      EXPECT_FALSE(std::ifstream(r.folder + "predcheck0.csv").good());
      EXPECT_FALSE(std::ifstream(r.folder + "dat2.txt").good());
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  }
  // The central amount as the x axis: no observation at x = 0 but those
  // before the first dose reaches the central compartment, and the same
  // simulated values as the check along time.
  const std::vector<std::string> x = Column(dir.path() + "/run3/predcheck0.csv", 8);
  ASSERT_FALSE(x.empty());
  size_t zeros = 0;
  for (const std::string& v : x) zeros += std::atof(v.c_str()) == 0.0;
  EXPECT_LT(zeros, x.size() / 10);
  EXPECT_EQ(Column(dir.path() + "/run3/dat2.txt", 9), Column(dir.path() + "/run5/dat2.txt", 9));
}
