#pragma once
// The text of the CModelException that a piece of code raises, for tests
// that check the message of a fatal error.
#include <functional>
#include <string>

#include "driver/ModelException.h"

// The exception's text, or "<no exception>" when f returns normally.
inline std::string ExceptionText(const std::function<void()>& f) {
  try {
    f();
  } catch (CModelException* e) {
    return e->GetErrorMessage();  // raised objects are not freed by design
  }
  return "<no exception>";
}
