#pragma once
// Reading inputs in the test's own process, refusals included: while a
// Reading object lives, the standard error stream is kept in memory, and
// an input the run refuses (TarvexErrorExit) throws out of the reading
// instead of ending the process, so that one test can read thousands of
// inputs, refused or not, each in a few microseconds.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "driver/ModelException.h"

namespace inprocess {

struct Refusal {};
inline void ThrowRefusal() { throw Refusal{}; }

class Reading {
 public:
  Reading() : saved_(stderr) {
    stream_ = open_memstream(&text_, &size_);
    stderr = stream_;
    SetErrorExitHandler(ThrowRefusal);
  }
  ~Reading() {
    SetErrorExitHandler(nullptr);
    stderr = saved_;
    std::fclose(stream_);
    std::free(text_);
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  // The standard error stream's text since the last Take().
  std::string Take() {
    std::fflush(stream_);
    std::string out(text_ + taken_, size_ - taken_);
    taken_ = size_;
    return out;
  }

  // Runs `read`; true when the run was refused (a model exception counts as
  // a refusal, its text added to the errors). `errors` gets what the
  // reading wrote to the standard error stream.
  bool Refused(const std::function<void()>& read, std::string& errors) {
    bool refused = false;
    try {
      read();
    } catch (const Refusal&) {
      refused = true;
    } catch (CModelException* e) {
      std::fprintf(stderr, "Error: %s\n", e->GetErrorMessage());
      delete e;
      refused = true;
    }
    errors = Take();
    return refused;
  }

 private:
  FILE* saved_;
  FILE* stream_ = nullptr;
  char* text_ = nullptr;
  size_t size_ = 0, taken_ = 0;
};

}  // namespace inprocess
