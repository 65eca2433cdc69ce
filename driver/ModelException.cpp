/*
 * Turns failures into heap-allocated exceptions or message texts, and ends the process when a
 * failure is final. The subject functions take their wording from the model's stored message, so
 * they describe whatever is stored at the time of the call.
 */
#include "driver/ModelException.h"

#include "MUtil.h"
#include "driver/BootstrapReplicate.h"
#include "driver/Tarvex.h"

#include <cstdio>
#include <cstdlib>

const char* CModelException::GetErrorMessage() const {
  // The pointer can lead into the exception's own text, so a catcher must copy it before deleting
  // the exception.
  return m_text.empty() ? "Unknown model exception" : m_text.c_str();
}

void ThrowModelException(const char* text) {
  // std::string cannot be built from null, so null becomes the empty text.
  throw new CModelException(text ? std::string(text) : std::string());
}

void ThrowModelException(const std::string& text) {
  throw new CModelException(text);
}

void ThrowSubjectModelException(int idIndex) {
  const char* message = GetErrorMsg();
  if (!message || !*message) return;
  const char* id = tarvex.IdText(idIndex);
  throw new CSubjectModelException(std::string("Subject \"") + id + "\": " + message);
}

std::string SubjectFailureText(int idIndex) {
  const char* message = GetErrorMsg();
  return std::string("Subject \"") + tarvex.IdText(idIndex) +
         "\": " + (message && *message ? message : "its run failed");
}

std::string FailedSubjectWarning(const std::string& failure, const char* items,
                                 const std::string& where) {
  std::string text = failure;
  if (!text.empty() && text.back() != '.') text += '.';
  return text + " Its " + items + " in " + where + " end where its run failed.";
}

namespace {
void (*errorExitHandler)() = nullptr;
}  // namespace

void SetErrorExitHandler(void (*handler)()) { errorExitHandler = handler; }

void TarvexErrorExit() {
  const int status = 1;
  NoteFailedBootstrapReplicate();
  std::fprintf(stderr, "TarvexErrorExit: close files and exit(%d)\n", status);
  std::fflush(stdout);
  std::fflush(stderr);
  // The handler comes after the note and the flushes, so these are done even when it throws and
  // std::exit is never reached.
  if (errorExitHandler) errorExitHandler();
  std::exit(status);
}
