#pragma once
// Shared set-up of the sampling-routine tests: the engine state of a small
// run sized from its subjects' observation counts, a fixture that works in
// a scratch directory (the engine log and diagnostic files land there) and
// releases the state afterwards, the reference numbers of
// fixtures/reference.txt, the engines' start of the quasi-random sequence,
// and the text of the files a routine writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "tests/data/DataTestUtil.h"

namespace samplingtest {

std::string ReadText(const std::string& path);
// Lines of text that contain the word.
int CountLines(const std::string& text, const std::string& word);

// Reference numbers of fixtures/reference.txt (written by reference.R).
const std::vector<double>& Fixture(const std::string& key);

// Starts the Sobol sequence for dimension n and discards its first points,
// as the engines do.
void StartSobol(int n);

// The arrays of a run (created zero) with leneta random effects and ntheta
// thetas for subjects with the given observation counts (nsub = their
// number), the subjects' first observations, one process, the first.
void SizeRun(int leneta, int ntheta, const std::vector<int>& observations);
// The run of n random effects and two thetas (0.25, 1.5) with omega and its
// factor set, and the envelope centre and mean that the importance-sampling
// routines read; acceptance ratio 1.
void SizeState(int n, const std::vector<int>& observations, const std::vector<double>& omega);
// The run's arrays released and the engine state back to its start.
void ReleaseState();

// A test in a scratch working directory; the engine state is released after
// it.
class ScratchRun : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string LogText() const { return ReadText(dir_.path() + "/tarvex7engine.log"); }

  datatest::TempDir dir_;
  std::string oldDir_;
};

// A scratch run of the M-step routines: Make sizes the run and ZUDOD's
// posterior factors.
class SmallRun : public ScratchRun {
 protected:
  void Make(int leneta, int ntheta, const std::vector<int>& observations);
};

}  // namespace samplingtest
