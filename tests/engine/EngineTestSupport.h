#pragma once
// Shared set-up of the engine tests: fresh engine state, a default stub
// model, the run options at their initial values, and a fresh temporary
// working directory for the files the engine reads and writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/StubModel.h"

// Puts every state group of the engine back to its process-start values.
void ResetEngineState();

// Reads a whole file; empty when it cannot be opened.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// A stream of subjects, each with the given number of observations, and the
// subject records that point into it (installed as the run's subjects).
class StubSubjects {
 public:
  explicit StubSubjects(const std::vector<int>& observationsPerSubject);
  ~StubSubjects();

 private:
  std::vector<unsigned char> m_stream;
  struct Records;
  Records* m_records;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sizes the engine for the stub model: method, subjects and observation
  // counts per subject; returns lstderr.
  int Size(int method, const std::vector<int>& observationsPerSubject = {2, 3});

  std::string m_oldDir;
  std::string m_dir;
};
