#include "driver/EarlyStop.h"
#include "engine/EngineRoutines.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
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

// Looks for "stop.txt" once a second until a stop is set (by the file or by
// StopOff). sleep_for resumes after signals for the remaining time.
void check_stop() {
  for (;;) {
    if (stop.load()) return;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    struct stat st;
    if (stat("stop.txt", &st) == 0) stop.store(true);
  }
}
}  // namespace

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
  stop_checker() = std::thread(check_stop);
  IsStopEnabled.store(true);
}

void StopOff() {
  stop.store(true);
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
