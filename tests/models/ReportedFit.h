#pragma once
// A reference model's executable run as a user runs it, from the model's
// own starts or from a /fixef line, with the environment that sets its
// starts of omega and the residual deviation: the process and the report's
// ReturnCode and -LL.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace refmodel {

struct ReportedFit {
  childprocess::Outcome run;
  double code = NAN, minusll = NAN;
};

// exe fits modelDir's cols.txt to modelDir/data by method, to convergence
// (/n 300), in a directory of its own; fixef, when given, is the /fixef line
// under the header "## Param, low, init, high"; words, more of the command
// line ("/xfocehess", "0").
inline ReportedFit FitReported(const std::string& exe, const std::string& modelDir,
                               const char* method, const std::string& data,
                               const std::vector<std::string>& env,
                               const std::string& fixef = "",
                               const std::vector<std::string>& words_ = {}) {
  datatest::TempDir dir;
  std::vector<std::string> words{exe};
  if (!fixef.empty()) {
    dir.Write("inits.csv", "## Param, low, init, high\n" + fixef + "\n");
    words.insert(words.end(), {"/fixef", "inits.csv"});
  }
  words.insert(words.end(), {"/m", method, "/n", "300"});
  words.insert(words.end(), words_.begin(), words_.end());
  words.insert(words.end(), {modelDir + "/cols.txt", modelDir + "/" + data, "out.txt"});
  ReportedFit f;
  f.run = childprocess::Run(dir.path(), words, {env});
  const std::string report = testtext::ReadAll(dir.Path("out.txt"));
  f.code = testtext::NumberAfter(report, "ReturnCode = ");
  f.minusll = -testtext::NumberAfter(report, "LogLikelihood = ");
  return f;
}

// A fit that says converged (ReturnCode 1 to 3) ends with its -LL between
// low and high; any other ends with ReturnCode 9 and the warning of an end
// that is no optimum. Either way the run ends normally (status 0).
inline void ExpectOptimumOrNotConverged(const ReportedFit& f, double low, double high) {
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  if (f.code >= 1 && f.code <= 3) {
    EXPECT_GE(f.minusll, low) << "converged (" << f.code << ")";
    EXPECT_LE(f.minusll, high) << "converged (" << f.code << ")";
    return;
  }
  EXPECT_EQ(f.code, 9);
  EXPECT_NE(f.run.err.find("Warning: The estimation did not converge (ReturnCode = 9)"),
            std::string::npos)
      << f.run.err;
}

// A fit that says converged (ReturnCode 1 to 3) stands within 0.05 of the
// optimum; one that does not ends with ReturnCode 9 and the warning that
// names the parameter.
inline void ExpectOptimumOrNamedNotConverged(const ReportedFit& f, double optimum,
                                             const std::string& what) {
  ASSERT_EQ(f.run.status, 0) << what << "\n" << f.run.err;
  if (f.code >= 1 && f.code <= 3) {
    EXPECT_NEAR(f.minusll, optimum, 0.05) << what << ": converged (" << f.code << ")";
    return;
  }
  EXPECT_EQ(f.code, 9) << what;
  EXPECT_NE(f.run.err.find("Warning: The estimation did not converge (ReturnCode = 9) in "),
            std::string::npos)
      << what << "\n" << f.run.err;
}

// The cells of every row of a data file (comma-separated), its comment and
// empty lines left out.
inline std::vector<std::vector<std::string>> DataRows(const std::string& path) {
  std::ifstream data(path);
  std::vector<std::vector<std::string>> rows;
  std::string line, cell;
  while (std::getline(data, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cells(line);
    rows.emplace_back();
    while (std::getline(cells, cell, ',')) rows.back().push_back(cell);
  }
  return rows;
}

// The data scale of the residual-error theta that exe's console shows at
// the start (its number, from 1, in *theta) of /m 3 /n 0 on modelDir's data.
inline double ShownResidualScale(const std::string& exe, const std::string& modelDir,
                                 int* theta) {
  datatest::TempDir dir;
  const childprocess::Outcome run =
      childprocess::Run(dir.path(), {exe, "/m", "3", "/n", "0", modelDir + "/cols.txt",
                                     modelDir + "/data.csv", "out.txt"});
  const std::size_t at = run.out.find("residual error theta");
  if (run.status != 0 || at == std::string::npos) return NAN;
  std::istringstream shown(run.out.substr(at + 20));
  double scale = NAN;
  shown >> *theta >> scale;
  return scale;
}

}  // namespace refmodel
