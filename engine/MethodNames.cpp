/*
 * Looks a method number up in a switch of string literals, so the result is never null and needs
 * no freeing.
 */
#include "engine/MethodNames.h"

const char* methodshortname(int method) {
  switch (method) {
    case 1: return "ZUDOD";
    case 2: return "iterated two-stage";
    case 3: return "FOCE L-B";
    case 4: return "FO";
    case 5: return "FOCE-ELS";
    case 6: return "naive pooled";
    case 7: case 8: case 9: return "SAEM";
    default: return "this method";
  }
}
