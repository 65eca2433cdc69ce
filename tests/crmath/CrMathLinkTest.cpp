// Every caller reaches the correctly rounded functions: calls from another
// translation unit, through function pointers, with constant arguments, and
// lookups by name as the dynamic linker makes them for shared libraries.
// Hard-case arguments (which need the accurate phase) make our functions
// distinguishable from the platform's through CrMathAccuratePhaseCalls.
// Also the engine-side forms, and calls from several threads at once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/CrMath.h"
#include "engine/EngineRoutines.h"

double CallExpElsewhere(double x);
double CallLogElsewhere(double x);
double CallPowElsewhere(double x, double y);
double ExpOfConstantHardCase();

namespace {

// Arguments that only the accurate phase can settle.
const double kHardExp = 0x1p-53;              // exp: 1 + 2^-53 + 2^-107
const double kHardLog = 0x1.ffffffffffffep-1;  // log(1 - 2^-52)
const double kHardPowX = 3.0, kHardPowY = 34.0;  // 3^34: an exact midpoint

// Runs `call` and says whether it went through our accurate phase.
template <class Call>
bool ReachedOurs(Call call) {
  const unsigned long before = CrMathAccuratePhaseCalls();
  volatile double r = call();
  (void)r;
  return CrMathAccuratePhaseCalls() == before + 1;
}

TEST(CrMathLinkTest, CallsFromAnotherUnitAndThroughPointersReachOurs) {
  EXPECT_TRUE(ReachedOurs([] { return CallExpElsewhere(kHardExp); }));
  EXPECT_TRUE(ReachedOurs([] { return CallLogElsewhere(kHardLog); }));
  EXPECT_TRUE(ReachedOurs([] { return CallPowElsewhere(kHardPowX, kHardPowY); }));
  EXPECT_TRUE(ReachedOurs([] { return ExpOfConstantHardCase(); }));

  double (*volatile expPtr)(double) = &exp;
  double (*volatile logPtr)(double) = &log;
  double (*volatile powPtr)(double, double) = &pow;
  EXPECT_TRUE(ReachedOurs([&] { return expPtr(kHardExp); }));
  EXPECT_TRUE(ReachedOurs([&] { return logPtr(kHardLog); }));
  EXPECT_TRUE(ReachedOurs([&] { return powPtr(kHardPowX, kHardPowY); }));
}

TEST(CrMathLinkTest, LookupsByNameFindOursBeforeThePlatformLibrary) {
  // What the dynamic linker binds for a shared library that calls exp (the
  // Fortran runtime, LAPACK): the executable's definition comes first.
  using Fn1 = double (*)(double);
  using Fn2 = double (*)(double, double);
  const Fn1 expByName = reinterpret_cast<Fn1>(dlsym(RTLD_DEFAULT, "exp"));
  const Fn1 logByName = reinterpret_cast<Fn1>(dlsym(RTLD_DEFAULT, "log"));
  const Fn2 powByName = reinterpret_cast<Fn2>(dlsym(RTLD_DEFAULT, "pow"));
  ASSERT_NE(expByName, nullptr);
  ASSERT_NE(logByName, nullptr);
  ASSERT_NE(powByName, nullptr);
  EXPECT_TRUE(ReachedOurs([&] { return expByName(kHardExp); }));
  EXPECT_TRUE(ReachedOurs([&] { return logByName(kHardLog); }));
  EXPECT_TRUE(ReachedOurs([&] { return powByName(kHardPowX, kHardPowY); }));
  // The platform's own, found past ours, is a different function.
  EXPECT_NE(dlsym(RTLD_NEXT, "exp"), reinterpret_cast<void*>(expByName));
}

TEST(CrMathLinkTest, TheProgramStartsWithImmediateBinding) {
  // The MPI library calls log and is bound to ours; with every symbol bound
  // at load time (LD_BIND_NOW, or a -z now link) the program must still start.
  const std::string command = std::string("LD_BIND_NOW=1 '") + TARVEX_EXE + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) output += buf;
  pclose(p);
  EXPECT_NE(output.find("Usage: TARVEX7"), std::string::npos) << output;
}

TEST(CrMathLinkTest, EngineFormsGiveTheCorrectlyRoundedValues) {
  double x = 10.0, y = 23.0, one = 1.0;
  EXPECT_EQ(log_rn_(&x), 2.302585092994046);
  EXPECT_EQ(exp_rn_(&one), 2.718281828459045);
  EXPECT_EQ(pow_rn_(&x, &y), 1e23);
  EXPECT_EQ(pow_(&x, &y), 1e23);
  double hx = kHardPowX, hy = kHardPowY;
  EXPECT_TRUE(ReachedOurs([&] { return pow_(&hx, &hy); }));

  double in[4] = {1.0, 10.0, kHardLog, 0.0};
  double out[4] = {-7, -7, -7, -7};
  int n = 0;
  log_arr_(out, in, &n);
  log_rn_arr_(out, in, 0);
  log_rn_arr_(out, in, -3);
  for (double v : out) EXPECT_EQ(v, -7);  // nothing written for n <= 0
  n = 3;
  log_arr_(out, in, &n);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 2.302585092994046);
  EXPECT_EQ(out[2], log(kHardLog));
  EXPECT_EQ(out[3], -7);  // only n elements
  log_rn_arr_(out, in, 4);
  EXPECT_EQ(out[3], -__builtin_inf());
}

TEST(CrMathLinkTest, ConcurrentCallsGiveTheSameResults) {
  // Hard and ordinary arguments mixed, so that several threads run the
  // accurate phase at the same time.
  std::vector<double> xs;
  std::mt19937_64 rng(7);
  for (int i = 0; i < 4000; ++i) {
    const double u = std::uniform_real_distribution<double>(-30, 30)(rng);
    xs.push_back(i % 50 == 0 ? kHardExp : u);
  }
  auto compute = [&xs](std::vector<double>* out) {
    for (double x : xs) {
      out->push_back(exp(x));
      out->push_back(log(x == kHardExp ? kHardLog : fabs(x) + 0.5));
      out->push_back(pow(x == kHardExp ? kHardPowX : fabs(x), x == kHardExp ? kHardPowY : 0.37));
    }
  };
  std::vector<double> serial;
  compute(&serial);
  std::vector<std::vector<double>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back(compute, &r);
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, serial);
}

}  // namespace
