#pragma once
// Runs of a reference model's executable with the stochastic approximation
// EM engine (methods 7 to 9) and the numbers it prints: the final -LL of its
// importance-sampling pass, the final packed vector (thetas, then omega's
// factor) and the report's return code, and the files of the run.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"
#include "tests/models/ModelTestSupport.h"

namespace refmodel {

struct SaemRunResult {
  ExeRun run;
  double minus2ll = NAN;
  std::vector<double> packed;
  int returnCode = -99;  // "ReturnCode" of the report
};

// The numbers of the console and the report of a run in dir.
inline void ReadSaemResults(const datatest::TempDir& dir, SaemRunResult& r) {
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
  const double code = NumberAfter(ReadAll(dir.Path("out.txt")), "ReturnCode =");
  if (!std::isnan(code)) r.returnCode = static_cast<int>(code);
}

inline SaemRunResult RunSaem(const datatest::TempDir& dir, const std::string& arguments) {
  SaemRunResult r;
  r.run = RunModelExe(dir, arguments);
  ReadSaemResults(dir, r);
  return r;
}

// The executable's job with the words given, but the engine of methods 7 to
// 9 entered (in a child process, LaplacianRunSupport.h) with the model's
// initial omega times omegaScale and the iteration limit given. The child
// writes no report: returnCode is the engine's exit code.
inline SaemRunResult SaemInAChild(const datatest::TempDir& dir,
                                  const std::vector<std::string>& words, int maxiter,
                                  double omegaScale, EngineEntry engine = engine7fonm) {
  ChildRun() = ChildEngineRun{{}, maxiter, 0, omegaScale, engine};
  SaemRunResult r;
  r.run = EngineInAChild(dir, words).run;
  r.run.err = ReadAll(dir.Path("stderr.txt"));
  ReadSaemResults(dir, r);
  const double code = NumberAfter(r.run.out, "RESULT exit code");
  if (!std::isnan(code)) r.returnCode = static_cast<int>(code);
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
