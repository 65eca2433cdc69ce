// Records laid out by format literals: descriptors, repeat counts, groups,
// literals, the end of the record and the start of a new line when the
// values outlast the layout.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ode/FortranFormat.h"

namespace {

struct Value {
  char kind;  // 'i', 'r', 't'
  long long i;
  double r;
  const char* t;
};
Value I(long long v) { return {'i', v, 0, nullptr}; }
Value R(double v) { return {'r', 0, v, nullptr}; }
Value T(const char* v) { return {'t', 0, 0, v}; }

struct Case {
  const char* format;
  std::vector<Value> values;
  const char* expected;
};

TEST(FortranFormatLayout, PlacesValuesInTheDescriptors) {
  const Case cases[] = {
      {"(i11,4x,4e16.6)", {I(3), R(1.5), R(0.25), R(0), R(-2e-3)},
       "          3        0.150000E+01    0.250000E+00    0.000000E+00   -0.200000E-02"},
      // The record ends before the first descriptor no value reaches.
      {"(i8,7x, A 8, 4e16.6,  4e16.6,  4e16.6)", {I(12), T("CL      extra"), R(4), R(0.5)},
       "      12       CL          0.400000E+01    0.500000E+00"},
      {"(A15,  3x,A5, 7x,A9,   9x,A7,   5x,A11)",
       {T("internal_coords"), T("Param"), T("Param_val"), T("Std_err"), T("rel_std_err")},
       "internal_coords   Param       Param_val         Std_err     rel_std_err"},
      {"(i5,3e16.4)", {I(2), R(-1e100), R(3), R(1e100)},
       "    2     -0.1000+101      0.3000E+01      0.1000+101"},
      // A shorter text is right-aligned, a longer one cut; A alone as it is.
      {"(A5,A3,A)", {T("ab"), T("abcdef"), T("  xy ")}, "   ababc  xy "},
      {"(2(i3,1x),f6.2,g12.4)", {I(1), I(-22), R(3.14159), R(12345.6)},
       "  1 -22   3.14  0.1235E+05"},
      {"(i0,'=',i0)", {I(42), I(-7)}, "42=-7"},
      {"(1Hx,i2,'ab''c', 2Hyz)", {I(5)}, "x 5ab'cyz"},
      // Values past the end start the layout again on a new line.
      {"(2i3)", {I(1), I(2), I(3)}, "  1  2\n  3"},
      {"(i2,/,i2)", {I(1), I(2)}, " 1\n 2"},
      // Blanks of nX are written only when something follows them.
      {"(i2,3x)", {I(1)}, " 1"},
      {"(i2)", {I(123)}, "**"},
      {"(e16.6)", {R(std::numeric_limits<double>::infinity())}, "        Infinity"},
      {"('abc')", {I(1)}, "abc"},
  };
  for (const Case& c : cases) {
    fortfmt::Layout layout(c.format);
    for (const Value& v : c.values) {
      if (v.kind == 'i') layout.Int(v.i);
      if (v.kind == 'r') layout.Real(v.r);
      if (v.kind == 't') layout.Text(v.t);
    }
    EXPECT_EQ(layout.Str(), c.expected) << c.format;
  }
}

}  // namespace
