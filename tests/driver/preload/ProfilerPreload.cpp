// Stands in for a sampling profiler that is loaded into a program before its
// main (LD_PRELOAD): its constructor installs a handler for SIGPROF and
// SIGVTALRM and starts both profiling timers, a tick per millisecond of CPU
// time; at the end of the process it writes how many ticks of each signal
// its handler counted to the file named by PROFILER_TICKS.
#include <signal.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>

namespace {

volatile sig_atomic_t profTicks = 0;
volatile sig_atomic_t virtualTicks = 0;

extern "C" void OnTick(int signal) {
  if (signal == SIGPROF)
    profTicks = profTicks + 1;
  else
    virtualTicks = virtualTicks + 1;
}

__attribute__((constructor)) void StartProfiling() {
  struct sigaction action = {};
  action.sa_handler = OnTick;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPROF, &action, nullptr);
  sigaction(SIGVTALRM, &action, nullptr);
  struct itimerval every = {};
  every.it_interval.tv_usec = every.it_value.tv_usec = 1000;
  setitimer(ITIMER_PROF, &every, nullptr);
  setitimer(ITIMER_VIRTUAL, &every, nullptr);
}

__attribute__((destructor)) void StopProfiling() {
  struct itimerval off = {};
  setitimer(ITIMER_PROF, &off, nullptr);
  setitimer(ITIMER_VIRTUAL, &off, nullptr);
  const char* path = std::getenv("PROFILER_TICKS");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%d %d\n", static_cast<int>(profTicks), static_cast<int>(virtualTicks));
    std::fclose(f);
  }
}

}  // namespace
