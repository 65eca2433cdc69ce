#pragma once
// What a numeric option (or a record of an engine flag file) accepts: a whole
// number or a real number, with its range. A value outside it stops the run
// rather than being moved or read as 0.
#include <limits>
#include <string>

struct NumberRule {
  enum Kind { kAny, kWhole, kReal };
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  Kind kind = kAny;  // kAny: the value is text and not checked here
  double lo = -kNone, hi = kNone;
  bool loOpen = false;  // the range excludes lo ("greater than lo")
  bool hiOpen = false;  // the range excludes hi ("less than hi")

  static NumberRule Whole(double lo = -kNone, double hi = kNone) {
    return {kWhole, lo, hi, false, false};
  }
  static NumberRule Real(double lo = -kNone, double hi = kNone,
                         bool loOpen = false, bool hiOpen = false) {
    return {kReal, lo, hi, loOpen, hiOpen};
  }
  // What the option expects, as the message says it: "a whole number from
  // 0 to 10000", "0 or 1", "a number greater than 0", "a number greater
  // than 0 and less than 1", ...
  std::string Describe() const;
  // The same, for a refusal of the value given: a whole number beyond the
  // range of an int (which every whole-number setting is) is told as out of
  // a range that ends there ("a whole number from 0 to 2147483647").
  std::string DescribeFor(double given) const;
  std::string DescribeFor(const char* given) const;
  // True when text is a value of this rule (always for kAny).
  bool Accepts(const char* text) const;
  // True when a number already read is within the range (a whole number's
  // rule takes no fraction).
  bool AcceptsValue(double v) const;
};

// Upper limits of the counts that options and the engine flag files set
// (docs/options.md lists them): a larger count would run for days or ask for
// more memory than a machine has, so it is refused before anything runs.
constexpr int kMaxIterations = 10000;           // /n, /predn
constexpr int kMaxNonparametricPasses = 1000;   // /xnp
constexpr int kMaxMapNpPasses = 1000;           // /xmapnp
constexpr int kMaxQuadratureOrder = 100;        // /xnorderagq
constexpr int kMaxSamples = 100000;             // /xpresample, /xisample, ...
constexpr int kMaxParDerSteps = 999;            // /pardern

// A whole number: blanks, an optional sign, digits, blanks; the number must
// fit a long long.
bool ReadWholeNumber(const char* text, long long& value);
// A real number as strtod reads it, all of the text used (blanks around it
// allowed), finite.
bool ReadRealNumber(const char* text, double& value);
