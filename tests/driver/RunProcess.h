#pragma once
// Runs of the built program started as a child process (tests/ChildProcess.h),
// for the tests that signal a run while it works or wait on what it prints:
// its output streams go to stdout.txt and stderr.txt in the run's folder.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/data/DataTestUtil.h"

namespace runprocess {

// The hidden names of the directory (the temporary files beside results).
std::vector<std::string> HiddenFiles(const datatest::TempDir& dir);

// Starts words[0] with the words as its arguments in the directory, with
// the environment entries ("NAME=value") added; its output streams go to
// stdout.txt and stderr.txt. With group, in a process group of its own (the
// pid's), as a shell's job is.
pid_t StartProgram(const datatest::TempDir& dir, std::vector<std::string> words,
                   const std::vector<std::string>& environment = {}, bool group = false);

// Starts TARVEX7 in the directory with the words of arguments.
pid_t Start(const datatest::TempDir& dir, const std::string& arguments,
            const std::vector<std::string>& environment = {});

// A directory holding the bundled example's column definitions (with
// statements added) and data.
void WriteExample(const datatest::TempDir& dir, const std::string& statements = "");

}  // namespace runprocess
