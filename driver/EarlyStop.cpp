#include "driver/EarlyStop.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/TemporaryFiles.h"
#include "driver/Utilities.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace earlystop_detail {
std::atomic<bool> stop{false};
}  // namespace earlystop_detail

namespace {
using earlystop_detail::stop;

std::atomic<bool> IsStopEnabled{false};
// The notice of this fit was given; where the stop was seen. Main thread only.
bool printed = false;
StopDescription seen, later;
StopDescription (*describer)() = nullptr;

// The watcher thread object. It is never destroyed: a process that ends with
// the watcher still on (a fatal error exit) must not abort in the destructor
// of a joinable std::thread.
std::thread& stop_checker() {
  static std::thread* t = new std::thread();
  return *t;
}

// Wakes the watcher when StopOff ends it, so that switching the watcher off
// does not wait for the rest of its second.
std::mutex wake_mutex;
std::condition_variable wake;
bool quit = false;

// The stop.txt the watcher and NewStopFileExists pass over (its device,
// inode and modification time), when passing. Set and cleared only while
// the watcher is off.
bool passing = false;
struct stat passed {};

bool NewStopFile() {
  struct stat st;
  if (stat("stop.txt", &st) != 0) return false;
  return !(passing && st.st_dev == passed.st_dev && st.st_ino == passed.st_ino &&
           st.st_mtim.tv_sec == passed.st_mtim.tv_sec &&
           st.st_mtim.tv_nsec == passed.st_mtim.tv_nsec);
}

// Looks for "stop.txt" ten times a second until a stop is set (by the file
// or by StopOff); StopOn has made the first look. A look is one stat(); at
// once a second the main thread worked on for half a second on average
// after the touch (a tenth of what a stopped fit of 3,000 subjects used).
constexpr auto kLookInterval = std::chrono::milliseconds(100);
void check_stop() {
  // An interrupt is the main thread's to handle (it holds it back while it
  // renames files that belong together).
  LeaveTerminationSignalsToMainThread();
  for (;;) {
    if (stop.load()) return;
    {
      std::unique_lock<std::mutex> lock(wake_mutex);
      if (wake.wait_for(lock, kLookInterval, [] { return quit; })) return;
    }
    if (NewStopFile()) stop.store(true);
  }
}
}  // namespace

bool StopFileExists() {
  struct stat st;
  return stat("stop.txt", &st) == 0;
}

void PassOverStopFileAsItIs() {
  passing = stat("stop.txt", &passed) == 0;
}

void ForgetPassedOverStopFile() { passing = false; }

bool NewStopFileExists() { return NewStopFile(); }

void SetStopDescriber(StopDescription (*describe)()) { describer = describe; }

namespace {

// The notice, by the first process of a job only: the request, and where it
// was seen and what follows when the engine has said so.
void PrintNotice(const StopDescription& where) {
  if (!IsFirstProcess()) return;
  std::fputs("\nRequested early stop\n", stdout);
  if (describer)
    std::printf("Stop request seen %s: %s.\n", where.first.c_str(), where.second.c_str());
  std::fflush(stdout);
}

}  // namespace

void AnnounceStop() {
  if (printed) return;
  printed = true;
  if (describer) seen = describer();
  if (seen.first.empty()) seen.first = "in the fit";
  PrintNotice(seen);
}

void AnnounceLaterStop() {
  if (!printed) return AnnounceStop();
  if (!later.first.empty() || !describer) return;
  later = describer();
  PrintNotice(later);
}

void ForgetStopNotice() {
  printed = false;
  seen = later = StopDescription();
}

const StopDescription& StopSeen() { return seen; }

const StopDescription& LaterStopSeen() { return later; }

[[noreturn]] void earlystop_detail::StopNoticeAndThrow() {
  AnnounceStop();
  throw EarlyStopException();
}

void StopOn() {
  // A second watcher would leave the first one unjoined; callers test
  // IsStopOn, and a repeated call is ignored rather than aborting.
  if (stop_checker().joinable()) return;
  {
    std::lock_guard<std::mutex> lock(wake_mutex);
    quit = false;
  }
  // The first look is made here, before the caller goes on: a file there
  // when the engine starts is seen before its first pass whatever the timing
  // of the watcher thread (which then ends at once).
  if (NewStopFile()) stop.store(true);
  stop_checker() = std::thread(check_stop);
  IsStopEnabled.store(true);
}

void StopOff() {
  stop.store(true);
  {
    std::lock_guard<std::mutex> lock(wake_mutex);
    quit = true;
  }
  wake.notify_all();
  if (stop_checker().joinable()) stop_checker().join();
  stop.store(false);
  IsStopEnabled.store(false);
}

bool StopRequested() { return stop.load(); }

bool IsStopOn() { return IsStopEnabled.load(); }

void StopNow() {
  stop.store(true);
  earlystop_detail::StopNoticeAndThrow();
}

void stopon_() { StopOn(); }
void stopoff_() { StopOff(); }
int stoprequested_() { return StopRequested() ? 1 : 0; }
int isstopon_() { return IsStopOn() ? 1 : 0; }
void stopnow_() { StopNow(); }
int stopfileexists_() { return StopFileExists() ? 1 : 0; }

void WarnOfLeftoverStopFile() {
  if (!StopFileExists() || !IsFirstProcess()) return;
  std::fprintf(stderr,
               "Warning: stop.txt exists in the working directory: it asks an "
               "estimation to stop early, so this run will stop as its engine starts, "
               "at its initial estimates. Delete stop.txt unless that is meant.\n");
}

void WarnOfLeftoverStopFilesInJob() {
  // Every process's folder, by its device and inode as four 32-bit words,
  // to tell the folders the processes share.
  struct stat folder;
  unsigned long long dev = 0, ino = 0;
  if (stat(".", &folder) == 0) {
    dev = static_cast<unsigned long long>(folder.st_dev);
    ino = static_cast<unsigned long long>(folder.st_ino);
  }
  const int size = EngineMpiSize(), rank = EngineMpiRank();
  const unsigned long long words[] = {dev & 0xffffffffULL, dev >> 32, ino & 0xffffffffULL,
                                      ino >> 32};
  std::vector<std::vector<int>> all(4, std::vector<int>(static_cast<std::size_t>(size)));
  for (int k = 0; k < 4; ++k)
    EngineAllgatherInt(static_cast<int>(static_cast<unsigned>(words[k])), all[k].data());
  // The first process warned of its folder at the start; a process in the
  // folder of a process before it leaves the warning to that one.
  if (rank == 0 || !StopFileExists()) return;
  for (int q = 0; q < rank; ++q) {
    bool same = true;
    for (int k = 0; k < 4; ++k) same = same && all[k][q] == all[k][rank];
    if (same) return;
  }
  std::vector<char> path(4096);
  const char* cwd = getcwd(path.data(), path.size());
  std::fflush(stdout);
  std::fprintf(stderr,
               "Warning: stop.txt exists in the working directory of process %d of this MPI "
               "job ('%s'): it asks the estimation to stop early, so the job will stop as its "
               "engine starts, at its initial estimates. Delete stop.txt unless that is "
               "meant.\n",
               rank, cwd ? VisibleText(cwd).c_str() : "?");
  std::fflush(stderr);
}
