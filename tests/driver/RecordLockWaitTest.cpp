// A bootstrap replicate whose record lock another run holds says once that
// it waits, and for which file, then goes on when the lock is let go; while
// it waits, Ctrl-C or SIGTERM still ends it at once, leaving no file of its
// own. A lock file left by another user serves when it can be read, and one
// that cannot is refused before the work, naming it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"
#include "tests/driver/RunProcess.h"

namespace {

using runprocess::HiddenFiles;
using runprocess::Start;
using runprocess::WriteExample;
using testtext::ReadAll;

const char kReplicate[] = "/boot 1 /n 0 cols.txt data.csv out.txt";
const char kWaiting[] =
    "Note: waiting for another run to finish writing 'out.csv' (lock '.out.csv.lock').\n";

// Waits until the run's standard error holds text (true), or the run ends
// first (false; status set). The limit only guards against a run that hangs.
bool WaitForText(const datatest::TempDir& dir, pid_t pid, const std::string& text,
                 int& status) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < limit) {
    if (ReadAll(dir.Path("stderr.txt")).find(text) != std::string::npos) return true;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

TEST(RecordLockWait, AWaitingReplicateSaysSoOnceAndStaysInterruptible) {
  struct Case {
    int signal;  // 0: the lock is let go, and the run goes on
  } cases[] = {{0}, {SIGTERM}, {SIGINT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    datatest::TempDir dir;
    WriteExample(dir);
    // Another run holds the lock of out.csv (the last of the four taken).
    const int held = open(dir.Path(".out.csv.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const pid_t pid = Start(dir, kReplicate);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_TRUE(WaitForText(dir, pid, kWaiting, status))
        << status << "\n" << ReadAll(dir.Path("stderr.txt"));
    // Nothing of the set is written while it waits.
    for (const char* name : {"BootSubj.csv", "out.bin.txt", "out.bin", "out.csv"})
      EXPECT_EQ(access(dir.Path(name).c_str(), F_OK), -1) << name;
    if (c.signal) {
      ASSERT_EQ(kill(pid, c.signal), 0);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      for (const char* name : {"BootSubj.csv", "out.bin.txt", "out.bin", "out.csv"})
        EXPECT_EQ(access(dir.Path(name).c_str(), F_OK), -1) << name;
      // Only the other run's lock file is left.
      EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{".out.csv.lock"});
      close(held);
      continue;
    }
    close(held);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadAll(dir.Path("stderr.txt")), kWaiting);  // once, and nothing else
    EXPECT_EQ(testtext::ReadAll(dir.Path("out.csv")).find("\"ReturnCode\""), 0u);
    EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
  }
}

// Lock files left by a root run (as by another user): readable, the lock
// serves; unreadable, the replicate is refused before the work, the error
// naming the lock file, and nothing is written.
TEST(RecordLockWait, ALockFileOfAnotherUserIsUsedWhenReadableElseRefusedFirst) {
  std::string prefix;
  if (geteuid() == 0) {
    if (std::system("setpriv --help > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "running as root without setpriv";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  struct Case {
    mode_t mode;
    int status;
    std::string err;
  } cases[] = {
      {0444, 0, ""},
      // No read permission for anyone but root: refused whoever runs the test.
      {0000, 1,
       "Error: cannot use the lock file '.out.csv.lock' of 'out.csv': Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    datatest::TempDir dir;
    chmod(dir.path().c_str(), 0777);
    WriteExample(dir);
    dir.Write(".out.csv.lock", "");
    ASSERT_EQ(chmod(dir.Path(".out.csv.lock").c_str(), c.mode), 0);
    for (const char* name : {"stdout.txt", "stderr.txt"}) {
      dir.Write(name, "");
      chmod(dir.Path(name).c_str(), 0666);
    }
    const std::set<std::string> before = dir.Names();
    const int raw = std::system(("cd '" + dir.path() + "' && " + prefix + "'" TARVEX_EXE "' " +
                                 kReplicate + " >stdout.txt 2>stderr.txt")
                                    .c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << raw;
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    const std::string err = ReadAll(dir.Path("stderr.txt"));
    if (c.status == 0) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(ReadAll(dir.Path("out.csv")).find("\"ReturnCode\""), 0u);
    } else {
      EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
      EXPECT_EQ(dir.Names(), before);  // the work never started
    }
  }
}

}  // namespace
