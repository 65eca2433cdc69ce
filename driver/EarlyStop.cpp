#include "driver/EarlyStop.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/TemporaryFiles.h"
#include "engine/EngineRoutines.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace earlystop_detail {
std::atomic<bool> stop{false};
}  // namespace earlystop_detail

namespace {
using earlystop_detail::stop;

std::atomic<bool> IsStopEnabled{false};
bool printed = false;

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

// Looks for "stop.txt" once a second until a stop is set (by the file or by
// StopOff).
void check_stop() {
  // An interrupt is the main thread's to handle (it holds it back while it
  // renames files that belong together).
  LeaveTerminationSignalsToMainThread();
  for (;;) {
    if (stop.load()) return;
    {
      std::unique_lock<std::mutex> lock(wake_mutex);
      if (wake.wait_for(lock, std::chrono::seconds(1), [] { return quit; })) return;
    }
    if (StopFileExists()) stop.store(true);
  }
}
}  // namespace

bool StopFileExists() {
  struct stat st;
  return stat("stop.txt", &st) == 0;
}

[[noreturn]] void earlystop_detail::StopNoticeAndThrow() {
  if (!printed) {
    std::fputs("\nRequested early stop\n", stdout);
    std::fflush(stdout);
    printed = true;
  }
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
               "estimation to stop early, so this run will stop in its first "
               "iteration (about a second after the engine starts). Delete "
               "stop.txt unless that is meant.\n");
}
