/*
 * Routes a plain function callback to the LinearSubject that directSubject points at, which must
 * be set before the first call.
 */
#include "tests/sampling/LinearSubject.h"

#include <gtest/gtest.h>

#include "engine/GlobalVariables.h"

namespace samplingtest {

const LinearSubject* directSubject = nullptr;
int directCalls = 0;

void DirectObjective(int* n, double* eta, double* f) {
  ++directCalls;
  // A mismatch fails the test, yet evaluation goes on with directSubject's own n.
  EXPECT_EQ(*n, directSubject->n);
  *f = directSubject->Objective(eta);
  global_variables.zscoresub = directSubject->Zscore(eta);
}

}  // namespace samplingtest
