// What a process maps of MPI: nothing when it was started on its own (a run
// of one process pays for no MPI library), the engine's MPI layer and the
// MPI library only when an MPI launcher started it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TempDir.h"
#include "TestText.h"
#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

namespace {

bool Maps(const std::string& maps, const char* library) {
  return maps.find(library) != std::string::npos;
}

TEST(MpiLoading, AProcessStartedOnItsOwnMapsNoMpiLibrary) {
  // The executable's libraries as the dynamic loader resolves them, without
  // running it.
  datatest::TempDir dir;
  const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" TARVEX_EXE "' > '" +
                              dir.Path("libraries.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string libraries = testtext::ReadAll(dir.Path("libraries.txt"));
  EXPECT_TRUE(Maps(libraries, "libc.so")) << libraries;
  EXPECT_FALSE(Maps(libraries, "libmpi")) << libraries;

  // This process: the engines' MPI start-up makes it a job of one and loads
  // nothing.
  ASSERT_FALSE(EngineMpiLaunched()) << "run the tests without an MPI launcher";
  int ierr = -1;
  initializempi(&ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(myid, 0);
  EXPECT_EQ(global_variables.numprocs, 1);
  EXPECT_FALSE(EngineMpiActive());
  const std::string maps = testtext::ReadAll("/proc/self/maps");
  EXPECT_FALSE(Maps(maps, "libmpi"));
  EXPECT_FALSE(Maps(maps, "libtarvex7_mpi"));
}

// A process whose environment says a launcher started it loads the layer at
// the first question about MPI, and MPI is not active until it is started.
TEST(MpiLoading, ALaunchedProcessLoadsTheLayerOnFirstUse) {
  // A fresh process, so that nothing was decided before the variable is set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("OMPI_COMM_WORLD_RANK", "1", 1);
        const bool before = Maps(testtext::ReadAll("/proc/self/maps"), "libtarvex7_mpi.so");
        const bool active = EngineMpiActive();
        const std::string maps = testtext::ReadAll("/proc/self/maps");
        const bool ok = !before && !active && EngineMpiRank() == 0 && EngineMpiSize() == 1 &&
                        Maps(maps, "libtarvex7_mpi.so") && Maps(maps, "libmpi");
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
