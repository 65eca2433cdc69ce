#pragma once
// Shared pieces of the two unit-expression parser families.
#include <string>

// An odd unit: an optional opening quote, then everything up to the matching
// quote, a blank, a comma or the end of the text; its text goes to *text.
int ScanOddballUnitText(const char*& p, std::string* text);

// Bounds the nesting of parentheses, functions and exponents, so that no
// unit text can exhaust the stack; a primary nested deeper fails.
class UnitNestingGuard {
 public:
  static const int kMaxDepth = 100;
  UnitNestingGuard() { ++depth_; }
  ~UnitNestingGuard() { --depth_; }
  UnitNestingGuard(const UnitNestingGuard&) = delete;
  UnitNestingGuard& operator=(const UnitNestingGuard&) = delete;
  bool TooDeep() const { return depth_ > kMaxDepth; }

 private:
  static int depth_;
};
