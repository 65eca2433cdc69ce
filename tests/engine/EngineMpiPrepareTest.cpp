// The MPI library's settings made before it starts: processes that wait give
// the processor up, and a job whose processes all run on this machine (as
// Open MPI's launcher reports it) takes the shared-memory point-to-point
// layer; a value set in the environment is kept either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/EngineMpi.h"

namespace {

// Sets or clears one environment variable for the life of the object and
// restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "(unset)" : v;
}

TEST(EngineMpiPrepare, PointToPointLayerFollowsWhereTheProcessesRun) {
  const struct {
    const char* what;
    const char* size;
    const char* local;
    const char* pml;       // set by the user beforehand
    const char* expected;  // afterwards
  } cases[] = {
      {"all eight on this machine", "8", "8", nullptr, "ob1"},
      {"one process", "1", "1", nullptr, "ob1"},
      {"spread over two machines", "8", "4", nullptr, "(unset)"},
      {"no launcher information (another launcher, or none)", nullptr, nullptr, nullptr,
       "(unset)"},
      {"only the job size", "8", nullptr, nullptr, "(unset)"},
      {"the user's choice on one machine", "8", "8", "ucx", "ucx"},
  };
  for (const auto& c : cases) {
    ScopedEnv size("OMPI_COMM_WORLD_SIZE", c.size);
    ScopedEnv local("OMPI_COMM_WORLD_LOCAL_SIZE", c.local);
    ScopedEnv pml("OMPI_MCA_pml", c.pml);
    ScopedEnv yield("OMPI_MCA_mpi_yield_when_idle", nullptr);
    EngineMpiPrepare();
    EXPECT_EQ(Env("OMPI_MCA_pml"), c.expected) << c.what;
    EXPECT_EQ(Env("OMPI_MCA_mpi_yield_when_idle"), "1") << c.what;
  }
  ScopedEnv yield("OMPI_MCA_mpi_yield_when_idle", "0");
  EngineMpiPrepare();
  EXPECT_EQ(Env("OMPI_MCA_mpi_yield_when_idle"), "0");
}

}  // namespace
