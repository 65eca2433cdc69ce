#pragma once
// A run of the input orchestration in the test's own process, refusals
// included (tests/InProcessReading.h): what it wrote to the standard error
// stream, whether it was refused, and what it read.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/InProcessReading.h"
#include "tests/encode/EncodeTestSupport.h"

namespace encodetest {

struct Outcome {
  bool refused = false;
  std::string errors;
  std::string listing;             // of both streams
  std::vector<std::string> units;  // of the main dataset's columns
};

inline Outcome ReadInProcess(const Inputs& in) {
  inprocess::Reading reading;
  datatest::TempDir dir;
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  Outcome o;
  o.refused = reading.Refused(
      [&] {
        InputRun run(in, &dir);
        o.listing = run.Listing1() + run.Listing2();
        o.units = tarvex.rd1.colUnits;
      },
      o.errors);
  if (chdir(old.c_str()) != 0) ADD_FAILURE() << "chdir back";
  tarvex.bStrictCsv = 0;  // the run options an input set are the next test's otherwise
  return o;
}

}  // namespace encodetest
