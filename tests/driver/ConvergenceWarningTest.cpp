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
    IterationLimitEnd end;
  };
  const Case cases[] = {
      {0, ""},
      {1, ""},
      {2, ""},
      {3, ""},
      {4, "Warning: The estimation reached its iteration limit (/n 10) before it converged "
          "(ReturnCode = 4); raise /n, or start again from its estimates.\n"},
      {-4, "(ReturnCode = -4); raise /n"},
      // Method 5 ended by its limit of restarts, below /n: raising /n cannot help.
      {4, "Warning: The estimation stopped at method 5's limit of 100 restarts of its "
          "minimiser, after 147 iterations, below its iteration limit (/n 10), before it "
          "converged (ReturnCode = 4); raising /n will not help.", {100, 147}},
      // /fixef sets the fixed effects only: the advice says where the rest
      // goes.
      {4, "start again from its estimates (its fixed effects in a /fixef file; its omega and "
          "residual error, which /fixef does not set, in the model's source), tighten the ODE "
          "solver's tolerances (/rtol, /atol), or try another method.\n", {100, 147, true}},
      // A model without a solver gets no advice on the solver's tolerances.
      {4, "in the model's source), or try another method.\n", {100, 147, false}},
      // The restarts' limit is named only for the code of an iteration limit.
      {1, "", {100, 147}},
      {6, "Warning: The estimation was stopped on request (stop.txt) before it converged "
          "(ReturnCode = 6)"},
      {7, "Warning: The estimation did not converge: its line search found no better point "
          "(ReturnCode = 7)"},
      {-2, "Warning: The estimation did not converge: it stopped making progress "
           "(ReturnCode = -2)"},
      {5, "it stopped making progress (ReturnCode = 5)"},
      {8, ""},
      {9, ""},  // the engine's verdict on its end has warned itself
  };
  for (const Case& c : cases) {
    const std::string line = ConvergenceWarning(c.code, 10, c.end);
    if (std::string(c.text).empty()) {
      EXPECT_EQ(line, "") << c.code;
      continue;
    }
    EXPECT_NE(line.find(c.text), std::string::npos) << c.code << ": " << line;
    EXPECT_EQ(line.rfind("Warning: ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    if (c.end.majorCap > 0) {
      EXPECT_EQ(line.find("raise /n"), std::string::npos) << line;
    }
  }
}

}  // namespace
