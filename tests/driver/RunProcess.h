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

// Starts the theoph model's fit (a fit that writes every kind of result in
// a fraction of a second) in the directory with the words of arguments,
// theoph's column definitions and data written there first.
pid_t StartTheoph(const datatest::TempDir& dir, const std::string& arguments,
                  const std::vector<std::string>& environment = {});

// The raw wait status of a child.
int WaitFor(pid_t pid);
// Whether the wait status is that of a process killed by the signal
// (without a core file).
bool KilledBy(int status, int signal);

// Waits until the process writes result (a hidden temporary file beside it
// holds something): true, or false when it ends first or takes more than
// five minutes (a process still running is then killed).
bool WaitUntilWriting(const datatest::TempDir& dir, const std::string& result, pid_t pid);

// The results of a fit: the files a whole run leaves in its folder, but its
// inputs, its output streams and the running records.
std::vector<std::string> ResultsOf(const datatest::TempDir& dir);

// The replicates each file of a bootstrap set holds: the blocks of
// BootSubj.csv (runs of one sample number), the records of out.bin.txt, the
// data lines of out.csv, and out.bin's size in records of binaryRecord bytes.
struct Replicates {
  int subjects = 0, text = 0, table = 0;
  double binary = 0;
};
Replicates CountReplicates(const datatest::TempDir& dir, size_t binaryRecord);

}  // namespace runprocess
