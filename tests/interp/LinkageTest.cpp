// Entry points that other units reach by their plain, unmangled names: this
// unit declares them itself, as such a unit does, so a name the linker
// cannot resolve fails the build.
#include <gtest/gtest.h>

extern "C" int GetInSS();

TEST(UnmangledEntryPoints, SteadyStateFlagIsReachableByItsPlainName) {
  // Outside a subject's run the steady-state flag is clear or left from the
  // last subject; either way the call resolves and answers 0 or 1.
  const int inSS = GetInSS();
  EXPECT_TRUE(inSS == 0 || inSS == 1);
}
