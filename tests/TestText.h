#pragma once
// Small helpers of the tests that run executables and scripts: the whole text
// of a file, the number after a key in a text, and whether R can be run.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testtext {

// The whole text of a file (empty when it cannot be read).
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The number after the last occurrence of key in text (NaN when absent).
inline double NumberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + key.size(), nullptr);
}

// Whether Rscript can be run (tests that recompute numbers in R skip
// without it).
inline bool HaveR() { return std::system("Rscript --version > /dev/null 2>&1") == 0; }

}  // namespace testtext
