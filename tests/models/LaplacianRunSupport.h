#pragma once
// Runs of a reference model's executable with the Laplacian engine (method
// 5) or the iterated two-stage engine (method 2), and the numbers they print:
// the final -LL and the final packed vector (thetas, then omega's factor).
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

namespace refmodel {

struct EngineRunResult {
  ExeRun run;
  double minus2ll = NAN;
  std::vector<double> packed;
  int exitcode = -99;
};

// The number after the last occurrence of key in text (NaN when absent).
inline double NumberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + key.size(), nullptr);
}

// arguments: the engine options, e.g. "/m 5 /n 300 /xfocehess 0".
inline EngineRunResult RunEngine(const datatest::TempDir& dir, const std::string& arguments) {
  EngineRunResult r;
  r.run = RunModelExe(dir, arguments);
  const std::string& out = r.run.out;
  const bool lagl = out.find("TOTLAPLACE = ") != std::string::npos;
  r.minus2ll = lagl ? -2.0 * NumberAfter(out, "TOTLAPLACE = ")
                    : 2.0 * NumberAfter(out, "final best loglike = ");
  const std::string head = lagl ? "retrieved LAGLBestLL x-coord solution" : "";
  if (lagl) {
    std::istringstream in(out.substr(out.rfind(head) + head.size()));
    int index = 0;
    double value = 0;
    while (in >> index >> value && index == static_cast<int>(r.packed.size()) + 1)
      r.packed.push_back(value);
  }
  const std::string exitkey = lagl ? "exit code =" : "exit code=";
  const double code = NumberAfter(out, exitkey);
  if (!std::isnan(code)) r.exitcode = static_cast<int>(code);
  return r;
}

}  // namespace refmodel
