#include "driver/ModelException.h"

#include <cstdio>
#include <cstdlib>

const char* CModelException::GetErrorMessage() const {
  return m_text.empty() ? "Unknown model exception" : m_text.c_str();
}

void ThrowModelException(const char* text) {
  throw new CModelException(text ? std::string(text) : std::string());
}

void ThrowModelException(const std::string& text) {
  throw new CModelException(text);
}

void TarvexErrorExit() {
  const int status = 1;
  std::fprintf(stderr, "TarvexErrorExit: close files and exit(%d)\n", status);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}
