// What a process maps of MPI: nothing when it was started on its own (a run
// of one process pays for no MPI library), the engine's MPI layer and the
// MPI library only when an MPI launcher started it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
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

// A process of an MPI job whose MPI layer cannot be loaded (here a copy of
// the executable beside a file that is no shared object) ends with status 1
// before it writes anything: the start-up record files of an earlier run
// stay as they were.
TEST(MpiLoading, AJobWhoseLayerCannotBeLoadedWritesNothing) {
  datatest::TempDir dir;
  ASSERT_EQ(mkdir(dir.Path("bin").c_str(), 0755), 0);
  ASSERT_EQ(std::system(("cp '" TARVEX_EXE "' '" + dir.Path("bin/TARVEX7") + "'").c_str()), 0);
  dir.Write("bin/libtarvex7_mpi.so", "not a shared object\n");
  const std::string source = TARVEX_SOURCE_DIR "/examples/";
  dir.Write("cols.txt", testtext::ReadAll(source + "cols.txt"));
  dir.Write("data.csv", testtext::ReadAll(source + "data.csv"));
  const std::string earlier = "an earlier run's record\n";
  const char* records[] = {"IniCovr.txt", "IniCarry.txt", "MultCovr.txt"};
  for (const char* name : records) dir.Write(name, earlier);
  for (const char* stream : {"stdout.txt", "stderr.txt"}) dir.Write(stream, "");
  const std::set<std::string> before = dir.Names();
  for (const char* arguments : {"/n 0 cols.txt data.csv", "/simn 4 /simvar C cols.txt data.csv"}) {
    const std::string command = "cd '" + dir.path() +
                                "' && OMPI_COMM_WORLD_RANK=0 OMPI_COMM_WORLD_SIZE=1 bin/TARVEX7 " +
                                arguments + " >stdout.txt 2>stderr.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << arguments;
    EXPECT_EQ(WEXITSTATUS(raw), 1) << arguments;
    const std::string err = testtext::ReadAll(dir.Path("stderr.txt"));
    EXPECT_NE(err.find("Error: this process was started by an MPI launcher, but the MPI layer '"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("cannot be loaded"), std::string::npos) << err;
    for (const char* name : records)
      EXPECT_EQ(testtext::ReadAll(dir.Path(name)), earlier) << arguments << " " << name;
    EXPECT_EQ(dir.Names(), before) << arguments;
  }
}

}  // namespace
