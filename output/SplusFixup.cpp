// Escaping of texts that the S-PLUS dump writes inside R string literals.
#include <string>

#include "output/SplusDump.h"

const char* FixupStringForSPlus(const char* text) {
  // One buffer for the process, as long as the longest text seen needs.
  static std::string buffer;
  buffer.clear();
  if (!text) return buffer.c_str();
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '"': buffer += "\\\""; break;
      case '\'': buffer += "\\'"; break;
      case '\\': buffer += "\\\\"; break;
      case '\r': buffer += "\\r"; break;
      case '\n': buffer += "\\n"; break;
      case '\t': buffer += "\\t"; break;
      default: buffer += *p;
    }
  }
  return buffer.c_str();
}
