/*
 * Keeps nested notes chained through the pointer innermost, so that an allocation that fails can
 * be reported with the setting that sized it.
 */
#include "engine/SizingNote.h"

#include <new>
#include <stdexcept>

#include "engine/EngineArray.h"

namespace {
const SizingNote* innermost = nullptr;
}

SizingNote::SizingNote(const char* what, const char* setting, long long value,
                       const char* source)
    : m_text(std::string(what) + ", sized by " + setting + " = " + std::to_string(value) +
             " (" + source + ")"),
      m_outer(innermost) {
  innermost = this;
}

// Puts the enclosing note back in force, so notes must end in the reverse order of their making.
SizingNote::~SizingNote() { innermost = m_outer; }

std::string SizingInForce() { return innermost ? innermost->m_text : std::string(); }

void AssignSized(std::vector<double>& v, long long n, const char* name) {
  // A negative n would turn into a huge size_t; it counts as 0 instead.
  if (n < 0) n = 0;
  try {
    v.assign((std::size_t)n, 0.0);
  } catch (const std::bad_alloc&) {
    EngineArrayOutOfMemory(name);
  } catch (const std::length_error&) {
    EngineArrayOutOfMemory(name);
  }
}
