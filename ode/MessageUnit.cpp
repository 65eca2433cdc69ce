#include "ode/MessageUnit.h"

#include <cstdio>

namespace odemsg {
namespace {

std::FILE* g_unit = nullptr;

std::FILE* Unit() {
  if (!g_unit) g_unit = std::fopen(kFileName, "a");
  return g_unit;
}

}  // namespace

void WriteLine(const std::string& line) {
  std::FILE* f = Unit();
  if (!f) return;  // an unwritable directory loses the messages, not the run
  std::string record = line;
  record += '\n';
  std::fwrite(record.data(), 1, record.size(), f);
  std::fflush(f);
}

void Flush() {
  if (g_unit) std::fflush(g_unit);
}

void Close() {
  if (g_unit) std::fclose(g_unit);
  g_unit = nullptr;
}

bool IsOpen() { return g_unit != nullptr; }

}  // namespace odemsg
