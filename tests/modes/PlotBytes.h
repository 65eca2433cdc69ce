#pragma once
// The encodings of the plot files, written by the tests that make plot
// inputs: little-endian int32 and IEEE double, and a string of one length
// byte and its characters.
#include <cstdint>
#include <cstring>
#include <string>

namespace plot_bytes {

inline std::string Int(std::int32_t v) {
  std::string s;
  for (int b = 0; b < 4; ++b)
    s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF);
  return s;
}

inline std::string Double(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  std::string s;
  for (int b = 0; b < 8; ++b) s += static_cast<char>((u >> (8 * b)) & 0xFF);
  return s;
}

inline std::string Str(const std::string& text) {
  return static_cast<char>(text.size()) + text;
}

}  // namespace plot_bytes
