#pragma once
// Correctly rounded natural logarithm, exponential and real power.
//
// The process's `log`, `exp` and `pow` (the standard names, C linkage,
// driver/CrMath.cpp) return the exact mathematical value rounded to the
// nearest double, for every caller in the process: compiled model, runtime
// library, ODE solvers and estimation engines, and shared libraries that
// call those names. Special values, errno (ERANGE on overflow, underflow to
// zero and poles; EDOM outside the domain) and exception flags follow C99
// Annex F and the platform library. The engine-side forms with a trailing
// underscore are declared in engine/EngineRoutines.h.
//
// The functions keep no state (but the counter below) and are safe to call
// from any thread.

// Number of calls made by the calling thread that needed the accurate phase
// (MPFR) to settle the rounding: the fast phase could not decide. A test and
// benchmark hook; it never changes a result.
unsigned long CrMathAccuratePhaseCalls();

// pow(x, 1.0 / 6), the same double bit for bit, at a fraction of the cost:
// the exponent of the ODE solvers' step-size control (driver/CrMathPowSixth.cpp).
double PowOneSixth(double x) noexcept;
namespace crmath {
// The instance without FMA, which processors without the instruction use;
// tests run it everywhere.
double PowSixthPortable(double x) noexcept;
}  // namespace crmath
