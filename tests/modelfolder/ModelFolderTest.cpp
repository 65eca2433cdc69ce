// A model folder outside the repository built with the documented command,
// tools/build-model.sh, against this build's engine: a copy of the reference
// model theoph in a temporary folder builds TARVEX7-<folder name> and its
// default fit of theoph's data reaches the optimum of the engine's own
// objective (lb_minus2ll of reference.txt, found by direct optimisation in
// R); folders the script cannot build are refused with a message before
// anything is built.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace fs = std::filesystem;
using testtext::NumberAfter;
using testtext::ReadAll;

namespace {

const fs::path kSource = TARVEX_SOURCE_DIR;
// The build folder: where TARVEX7 of this build lies.
const fs::path kBuild = fs::path(TARVEX_EXE).parent_path();

struct ShellRun {
  int status = -1;
  std::string out;
};

// Runs a shell command with both output streams gathered in one text.
ShellRun Shell(const std::string& command, const fs::path& dir) {
  const fs::path log = dir / "shell.txt";
  const int raw = std::system((command + " >'" + log.string() + "' 2>&1 </dev/null").c_str());
  ShellRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadAll(log);
  return r;
}

ShellRun BuildModel(const fs::path& folder, const fs::path& scratch) {
  return Shell("BUILD_DIR='" + kBuild.string() + "' JOBS=2 bash '" +
                   (kSource / "tools/build-model.sh").string() + "' '" + folder.string() + "'",
               scratch);
}

void CopyFrom(const fs::path& from, const fs::path& to, std::initializer_list<const char*> names) {
  fs::create_directories(to);
  for (const char* name : names) fs::copy_file(from / name, to / name);
}

}  // namespace

TEST(ModelFolder, ACopyOfAReferenceModelOutsideTheRepositoryBuildsAndFits) {
  datatest::TempDir scratch;
  // The folder's name names the executable; no model of the repository has it.
  const fs::path folder = fs::path(scratch.path()) / "theoph_outside";
  CopyFrom(kSource / "tests/models/theoph", folder,
           {"Model.cpp", "ModelStatic.cpp", "cols.txt", "data.csv", "reference.txt"});
  const ShellRun build = BuildModel(folder, scratch.path());
  ASSERT_EQ(build.status, 0) << build.out;
  const fs::path exe = kBuild / "TARVEX7-theoph_outside";
  EXPECT_NE(build.out.find("Built " + exe.string()), std::string::npos) << build.out;
  ASSERT_TRUE(fs::exists(exe));

  // The default fit (first-order conditional estimation) reaches the
  // optimum of its objective on theoph's data, found by direct optimisation
  // in R.
  const ShellRun fit = Shell("cd '" + folder.string() + "' && '" + exe.string() +
                            "' /n 50 cols.txt data.csv out.txt",
                        scratch.path());
  ASSERT_EQ(fit.status, 0) << fit.out;
  const std::string report = ReadAll(folder / "out.txt");
  EXPECT_NE(report.find("NSub = 12"), std::string::npos) << report;
  const double reference = -NumberAfter(ReadAll(folder / "reference.txt"), "\nlb_minus2ll ") / 2;
  ASSERT_FALSE(std::isnan(reference));
  EXPECT_NEAR(NumberAfter(report, "LogLikelihood = "), reference, 0.01) << report;
  // The model's own build folder, and nothing beside the executable.
  EXPECT_TRUE(fs::exists(kBuild / "models/theoph_outside/build.log"));
  std::error_code ec;
  fs::remove(exe, ec);
  fs::remove_all(kBuild / "models/theoph_outside", ec);
}

// Folders the script refuses, each with its message and status 1, before
// anything is built.
TEST(ModelFolder, FoldersItCannotBuildAreRefusedWithAMessage) {
  datatest::TempDir scratch;
  const fs::path theoph = kSource / "tests/models/theoph";
  CopyFrom(theoph, fs::path(scratch.path()) / "no_model", {"cols.txt", "data.csv"});
  CopyFrom(theoph, fs::path(scratch.path()) / "no_static", {"Model.cpp", "cols.txt"});
  CopyFrom(theoph, fs::path(scratch.path()) / "no_dynamic", {"ModelStatic.cpp"});
  CopyFrom(theoph, fs::path(scratch.path()) / "theoph", {"Model.cpp", "ModelStatic.cpp"});
  CopyFrom(theoph, fs::path(scratch.path()) / "my model", {"Model.cpp", "ModelStatic.cpp"});
  const struct {
    const char* folder;
    const char* message;
  } cases[] = {
      {"no_model", "holds no Model*.cpp (Model.cpp and ModelStatic.cpp, as in Work/)"},
      // One of the two missing: one line that names it, not the linker's
      // errors of every entry point it defines.
      {"no_static", "/no_static' holds no ModelStatic.cpp: a model folder holds Model.cpp and "
                    "ModelStatic.cpp, as in Work/"},
      {"no_dynamic", "/no_dynamic' holds no Model.cpp: a model folder"},
      {"missing", "build-model: no folder '"},
      {"theoph", "tests/models/theoph builds TARVEX7-theoph already: give the folder another "
                 "name"},
      {"my model", "the folder's name 'my model' names the executable TARVEX7-my model: use "
                   "letters, digits, '_', '-', '.' or '+' only"},
  };
  for (const auto& c : cases) {
    const ShellRun r = BuildModel(fs::path(scratch.path()) / c.folder, scratch.path());
    EXPECT_EQ(r.status, 1) << c.folder << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.folder << "\n" << r.out;
    EXPECT_EQ(r.out.find("Building"), std::string::npos) << c.folder << "\n" << r.out;
  }
}
