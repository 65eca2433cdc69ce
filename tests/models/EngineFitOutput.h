#pragma once
// The result of a first-order or Lindstrom-Bates fit as the engine shows it
// on the console: the final -LL with its packed parameter vector (thetas,
// then the free elements of omega's Cholesky factor) and the exit code.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace refmodel {

struct EngineFit {
  bool found = false;
  double minusll = 0;
  std::vector<double> packed;
  int exitcode = -999;
};

// heading: "best FOCELogLike, ELS=" (method 3) or "best FO -LL, ELS=" (4).
inline EngineFit ParseEngineFit(const std::string& out, const std::string& heading) {
  EngineFit fit;
  const std::size_t at = out.rfind(heading);
  if (at != std::string::npos) {
    std::istringstream s(out.substr(at + heading.size()));
    double els = 0;
    fit.found = static_cast<bool>(s >> fit.minusll >> els);
    int index = 0;
    double value = 0;
    while (s >> index >> value && index == static_cast<int>(fit.packed.size()) + 1)
      fit.packed.push_back(value);
  }
  const std::size_t code = out.rfind("Exit code=");
  if (code != std::string::npos) std::istringstream(out.substr(code + 10)) >> fit.exitcode;
  return fit;
}

// The sum of the per-subject -LL column of "LLbysub.dat"; count its records.
inline double LLbySubSum(const std::string& path, int* count) {
  std::ifstream in(path);
  double sum = 0, v = 0;
  int i = 0;
  *count = 0;
  while (in >> i >> v) {
    sum += v;
    ++*count;
  }
  return sum;
}

}  // namespace refmodel
