// The warning line of an estimation that ended without converging, by the
// engine's return code.
#include <gtest/gtest.h>

#include <string>

#include "driver/ConvergenceWarning.h"

namespace {

TEST(ConvergenceWarning, OneLineForEveryCodeThatIsNotConvergence) {
  struct Case {
    int code;
    const char* text;  // empty: no warning
  };
  const Case cases[] = {
      {0, ""},
      {1, ""},
      {2, ""},
      {3, ""},
      {4, "Warning: The estimation reached its iteration limit (/n 10) before it converged "
          "(ReturnCode = 4); raise /n, or start again from its estimates.\n"},
      {-4, "(ReturnCode = -4); raise /n"},
      {6, "Warning: The estimation was stopped on request (stop.txt) before it converged "
          "(ReturnCode = 6)"},
      {7, "Warning: The estimation did not converge: its line search found no better point "
          "(ReturnCode = 7)"},
      {-2, "Warning: The estimation did not converge: it stopped making progress "
           "(ReturnCode = -2)"},
      {5, "it stopped making progress (ReturnCode = 5)"},
      {8, ""},
      {9, ""},  // the engine has warned of the stall itself
  };
  for (const Case& c : cases) {
    const std::string line = ConvergenceWarning(c.code, 10);
    if (std::string(c.text).empty()) {
      EXPECT_EQ(line, "") << c.code;
      continue;
    }
    EXPECT_NE(line.find(c.text), std::string::npos) << c.code << ": " << line;
    EXPECT_EQ(line.rfind("Warning: ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
}

}  // namespace
