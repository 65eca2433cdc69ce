/*
 * Starts programs as child processes in a test's temporary directory and reads back what they
 * leave there. Start and StartTheoph cut their argument text into words and hand them to
 * StartProgram, which returns the child's pid. That pid has to be reaped once: by WaitFor, or by
 * WaitUntilWriting when it returns false. After WaitUntilWriting returns true the child still runs
 * and the caller must wait for it.
 */
#include "tests/driver/RunProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/ChildProcess.h"
#include "tests/TestText.h"

namespace runprocess {

std::vector<std::string> HiddenFiles(const datatest::TempDir& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : dir.Names())
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

pid_t StartProgram(const datatest::TempDir& dir, std::vector<std::string> words,
                   const std::vector<std::string>& environment, bool group) {
  return childprocess::StartProgram(dir.path(), std::move(words), {environment, group});
}

pid_t Start(const datatest::TempDir& dir, const std::string& arguments,
            const std::vector<std::string>& environment) {
  std::vector<std::string> words{TARVEX_EXE};
  std::istringstream in(arguments);
  // Words are split at white space alone, with no quoting, so an argument that itself holds a
  // space has to go through StartProgram.
  for (std::string w; in >> w;) words.push_back(w);
  return StartProgram(dir, words, environment);
}

void WriteExample(const datatest::TempDir& dir, const std::string& statements) {
  const std::string source = TARVEX_SOURCE_DIR "/examples/";
  // The statements follow the file's text directly; no line break is put between them.
  dir.Write("cols.txt", testtext::ReadAll(source + "cols.txt") + statements);
  dir.Write("data.csv", testtext::ReadAll(source + "data.csv"));
}

pid_t StartTheoph(const datatest::TempDir& dir, const std::string& arguments,
                  const std::vector<std::string>& environment) {
  dir.Write("cols.txt", testtext::ReadAll(THEOPH_DIR "/cols.txt"));
  dir.Write("data.csv", testtext::ReadAll(THEOPH_DIR "/data.csv"));
  std::vector<std::string> words{THEOPH_EXE};
  std::istringstream in(arguments);
  for (std::string w; in >> w;) words.push_back(w);
  return StartProgram(dir, words, environment);
}

int WaitFor(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

bool KilledBy(int status, int signal) {
  // WTERMSIG and WCOREDUMP mean something only for a signalled child, so WIFSIGNALED is tested
  // first.
  return WIFSIGNALED(status) && WTERMSIG(status) == signal && !WCOREDUMP(status);
}

namespace {

// Whether a temporary file beside `result` exists and holds something:
// the run is writing the result.
bool Writing(const datatest::TempDir& dir, const std::string& result) {
  for (const std::string& name : HiddenFiles(dir)) {
    struct stat st;
    // rfind at position 0 tests for a prefix. The file may be renamed between the listing and the
    // stat; a failed stat then counts as not writing.
    if (name.rfind("." + result + ".", 0) == 0 && stat(dir.Path(name).c_str(), &st) == 0 &&
        st.st_size > 0)
      return true;
  }
  return false;
}

// Lines of text that start with prefix.
int LinesStarting(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  int n = 0;
  // An empty prefix matches every line, which CountReplicates uses to count them all.
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace

bool WaitUntilWriting(const datatest::TempDir& dir, const std::string& result, pid_t pid) {
  // The limit only guards against a run that never writes.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  int status = 0;
  pid_t ended = 0;
  // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended, which also
  // reaps it.
  while (std::chrono::steady_clock::now() < limit &&
         (ended = waitpid(pid, &status, WNOHANG)) == 0) {
    if (Writing(dir, result)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Still 0 means that the time ran out; the child is killed and reaped so that none outlives the
  // test.
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return false;
}

std::vector<std::string> ResultsOf(const datatest::TempDir& dir) {
  const std::set<std::string> notResults = {
      "cols.txt",   "data.csv",         "stdout.txt",  "stderr.txt",    "tarvex7engine.log",
      "progress.txt", "tarvexflags.asc", "histLL.asc", "histTheta.asc", "integration_errors.txt"};
  std::vector<std::string> results;
  for (const std::string& name : dir.Names())
    if (name[0] != '.' && !notResults.count(name) && name.rfind("fort.", 0) != 0)
      results.push_back(name);
  return results;
}

Replicates CountReplicates(const datatest::TempDir& dir, size_t binaryRecord) {
  Replicates r;
  std::istringstream in(testtext::ReadAll(dir.Path("BootSubj.csv")));
  std::string line, samp = "";
  while (std::getline(in, line)) {
    const std::string s = line.substr(0, line.find(','));
    // A block starts where the first field changes: "Samp", 1, 1, 2 gives 2. Neighbouring blocks
    // with the same number count as one.
    if (s != "\"Samp\"" && s != samp) ++r.subjects;
    samp = s;
  }
  r.text = LinesStarting(testtext::ReadAll(dir.Path("out.bin.txt")), "9875");
  const std::string table = testtext::ReadAll(dir.Path("out.csv"));
  // A header that is absent or repeated gives -1, which no right count can equal.
  r.table = LinesStarting(table, "\"ReturnCode\"") == 1 ? LinesStarting(table, "") - 1 : -1;
  // Divided as a double so that a partial record shows: 250 bytes in records of 100 give 2.5.
  r.binary = static_cast<double>(testtext::ReadAll(dir.Path("out.bin")).size()) / binaryRecord;
  return r;
}

}  // namespace runprocess
