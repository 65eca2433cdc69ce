#pragma once
#include <string>

// A fatal model or run error. Raised as a pointer to a heap object and caught
// by the job sequence, which prints it and ends the process.
class CModelException {
 public:
  explicit CModelException(std::string text) : m_text(std::move(text)) {}
  virtual const char* GetErrorMessage() const;

 private:
  std::string m_text;
};

[[noreturn]] void ThrowModelException(const char* text);
[[noreturn]] void ThrowModelException(const std::string& text);
// Raises the failure of the subject whose level-5 id index is given when the
// model has stored an error message; returns without effect otherwise.
void ThrowSubjectModelException(int idIndex);
// The orderly fatal end of the process: says so, flushes, exits with status 1.
[[noreturn]] void TarvexErrorExit();
