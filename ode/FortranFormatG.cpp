// The Gw.d field: fixed or exponent notation as the magnitude needs.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ode/FortranFormat.h"

namespace fortfmt {

std::string GField(double value, int width, int decimals) {
  if (!std::isfinite(value)) return EField(value, width, decimals);
  int digitsBeforePoint;  // s with 10^(s-1) <= |rounded value| < 10^s
  if (value == 0.0) {
    digitsBeforePoint = 1;
  } else {
    char buf[400];
    ScientificText(buf, sizeof buf, std::fabs(value), decimals > 0 ? decimals - 1 : 0);
    const char* e = buf;
    while (*e && *e != 'e') ++e;
    const int exponent = std::atoi(e + 1);  // rounded value = m x 10^exponent
    if (exponent < -1 || exponent >= decimals) return EField(value, width, decimals);
    digitsBeforePoint = exponent + 1;
  }
  return FixedField(value, width - 4, decimals - digitsBeforePoint) + "    ";
}

}  // namespace fortfmt
