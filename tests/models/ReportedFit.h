#pragma once
// A reference model's executable run as a user runs it, from the model's
// own starts or from a /fixef line, with the environment that sets its
// starts of omega and the residual deviation: the process and the report's
// ReturnCode and -LL.
#include <cmath>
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
// under the header "## Param, low, init, high".
inline ReportedFit FitReported(const std::string& exe, const std::string& modelDir,
                               const char* method, const std::string& data,
                               const std::vector<std::string>& env,
                               const std::string& fixef = "") {
  datatest::TempDir dir;
  std::vector<std::string> words{exe};
  if (!fixef.empty()) {
    dir.Write("inits.csv", "## Param, low, init, high\n" + fixef + "\n");
    words.insert(words.end(), {"/fixef", "inits.csv"});
  }
  words.insert(words.end(), {"/m", method, "/n", "300", modelDir + "/cols.txt",
                             modelDir + "/" + data, "out.txt"});
  ReportedFit f;
  f.run = childprocess::Run(dir.path(), words, {env});
  const std::string report = testtext::ReadAll(dir.Path("out.txt"));
  f.code = testtext::NumberAfter(report, "ReturnCode = ");
  f.minusll = -testtext::NumberAfter(report, "LogLikelihood = ");
  return f;
}

}  // namespace refmodel
