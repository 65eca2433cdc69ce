#pragma once
// Runs of a reference model's executable with the stochastic approximation
// EM engine (methods 7 to 9) and the numbers it prints: the final -LL of its
// importance-sampling pass and the final packed vector (thetas, then omega's
// factor), and the files of the run.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

namespace refmodel {

struct SaemRunResult {
  ExeRun run;
  double minus2ll = NAN;
  std::vector<double> packed;
};

inline SaemRunResult RunSaem(const datatest::TempDir& dir, const std::string& arguments) {
  SaemRunResult r;
  r.run = RunModelExe(dir, arguments);
  const std::string& out = r.run.out;
  const std::string llkey = "OPT IMP  -LL=";
  const std::size_t at = out.rfind(llkey);
  if (at != std::string::npos) r.minus2ll = 2.0 * std::strtod(out.c_str() + at + llkey.size(), nullptr);
  const std::string packkey = "final xbestloglike=";
  const std::size_t p = out.rfind(packkey);
  if (p != std::string::npos) {
    std::istringstream line(out.substr(p + packkey.size(), out.find('\n', p) - p - packkey.size()));
    double v = 0;
    while (line >> v) r.packed.push_back(v);
  }
  return r;
}

// Records (lines) of a file of the run's directory.
inline int LineCount(const datatest::TempDir& dir, const std::string& name) {
  const std::string text = ReadAll(dir.Path(name));
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace refmodel
