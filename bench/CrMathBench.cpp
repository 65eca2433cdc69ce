// Speed of the correctly rounded exp, log and pow against the platform
// library's (reached with dlsym(RTLD_NEXT), past this program's own
// definitions), on the same arguments. Prints nanoseconds per call of each,
// the ratio ours/platform, and how many calls needed the accurate phase.
// Last, pow(x, 1/6) of the ODE step control against the general pow with
// that exponent, on the arguments the step control meets.
//
//   crmath_bench [repetitions]
#include <dlfcn.h>
#include <math.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "driver/CrMath.h"

namespace {

using Fn1 = double (*)(double);
using Fn2 = double (*)(double, double);

constexpr int kArgs = 4096;  // fits the first-level cache

volatile double g_sink;

// Nanoseconds per call of one pass over the arguments.
template <class Call>
double TimePass(Call call) {
  const auto t0 = std::chrono::steady_clock::now();
  double acc = 0;
  for (int pass = 0; pass < 20; ++pass) {
    for (int i = 0; i < kArgs; ++i) acc += call(i);
  }
  const auto t1 = std::chrono::steady_clock::now();
  g_sink = acc;
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / (20.0 * kArgs);
}

// Best of `reps` timings of ours and of the platform's, taken in turn so
// that both see the same load of the machine.
template <class Ours, class Lib>
void Time(int reps, Ours ours, Lib lib, double* bestOurs, double* bestLib) {
  *bestOurs = *bestLib = 1e30;
  for (int r = 0; r < reps; ++r) {
    const double a = TimePass(ours);
    const double b = TimePass(lib);
    if (a < *bestOurs) *bestOurs = a;
    if (b < *bestLib) *bestLib = b;
  }
}

void Report(const char* name, double ours, double platform, unsigned long slow,
            long calls) {
  std::printf("%-28s ours %7.2f ns  platform %7.2f ns  ratio %5.2f  "
              "accurate phase %.2e of calls\n",
              name, ours, platform, ours / platform, double(slow) / double(calls));
}

void* Platform(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) {
    std::fprintf(stderr, "Error: cannot find the platform's %s\n", name);
    std::exit(1);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 50;
  const Fn1 ourExp = &exp, ourLog = &log;
  const Fn2 ourPow = &pow;
  const Fn1 libExp = reinterpret_cast<Fn1>(Platform("exp"));
  const Fn1 libLog = reinterpret_cast<Fn1>(Platform("log"));
  const Fn2 libPow = reinterpret_cast<Fn2>(Platform("pow"));
  if (libExp == ourExp || libLog == ourLog || libPow == ourPow) {
    std::fprintf(stderr, "Error: dlsym found our own functions\n");
    return 1;
  }

  std::mt19937_64 rng(12345);
  auto uni = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  std::vector<double> x(kArgs), y(kArgs);

  struct Case1 {
    const char* name;
    double lo, hi;
    bool logUniform;
    Fn1 ours, lib;
  };
  const Case1 cases1[] = {
      {"exp, x in [-10, 10]", -10, 10, false, ourExp, libExp},
      {"exp, x in [-700, 700]", -700, 700, false, ourExp, libExp},
      {"log, x in [1e-3, 1e3]", -3, 3, true, ourLog, libLog},
      {"log, x in [0.99, 1.01]", 0.99, 1.01, false, ourLog, libLog},
  };
  for (const Case1& c : cases1) {
    for (double& v : x) v = c.logUniform ? std::pow(10.0, uni(c.lo, c.hi)) : uni(c.lo, c.hi);
    const unsigned long before = CrMathAccuratePhaseCalls();
    double ours, lib;
    Time(reps, [&](int i) { return c.ours(x[i]); },
         [&](int i) { return c.lib(x[i]); }, &ours, &lib);
    const unsigned long slow = CrMathAccuratePhaseCalls() - before;
    Report(c.name, ours, lib, slow, long(reps) * 20 * kArgs);
  }

  struct Case2 {
    const char* name;
    double xlo, xhi, ylo, yhi;
  };
  const Case2 cases2[] = {
      {"pow, x in [0.01, 100], |y|<3", 0.01, 100, -3, 3},
      {"pow, x in [0, 1e6], |y|<50", 0, 1e6, -50, 50},
  };
  for (const Case2& c : cases2) {
    for (int i = 0; i < kArgs; ++i) {
      x[i] = uni(c.xlo, c.xhi);
      y[i] = uni(c.ylo, c.yhi);
    }
    const unsigned long before = CrMathAccuratePhaseCalls();
    double ours, lib;
    Time(reps, [&](int i) { return ourPow(x[i], y[i]); },
         [&](int i) { return libPow(x[i], y[i]); }, &ours, &lib);
    const unsigned long slow = CrMathAccuratePhaseCalls() - before;
    Report(c.name, ours, lib, slow, long(reps) * 20 * kArgs);
  }

  // A tolerance over an error estimate: from far below 1 up to the growth
  // limit of the step.
  for (double& v : x) v = std::pow(10.0, uni(-12, 2));
  double sixth, general;
  Time(reps, [&](int i) { return PowOneSixth(x[i]); },
       [&](int i) { return ourPow(x[i], 1.0 / 6); }, &sixth, &general);
  std::printf("%-28s PowOneSixth %7.2f ns  pow(x, 1.0 / 6) %7.2f ns  ratio %5.2f\n",
              "pow, x in [1e-12, 1e2], 1/6", sixth, general, sixth / general);
  return 0;
}
