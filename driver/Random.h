#pragma once
// The process-wide pseudo-random generator and the draws built on it.
//
// `dran3` is a subtractive (lagged-Fibonacci) generator, modulus 1e9, with a
// table of 55 entries. Every pseudo-random draw of the process comes from it:
// the driver side through SetRandomSeed/GetUniform/GetNormal, the engines
// through dran3 and dran3_multinorm. The whole state is 57 ints, which
// dran3get/dran3set copy out and back to replay a stream.

// Number of ints in the generator's state (table of 55, then inext, inextp).
constexpr int kDran3StateSize = 57;

// Next uniform draw in (0, 1). A negative idum first reseeds the generator
// from it and sets idum to 1; zero or positive never reseeds.
double dran3(int& idum);

// One standard normal from two draws: sqrt(-2 ln u2) * cos(2 pi u1).
double dran3_norm(int& idum);

// v = L z for n fresh standard normals z; L is n-by-n column-major and is
// read as lower triangular. Nothing happens when n <= 0.
void dran3_multinorm(int& idum, const int& n, const double* L, double* v);

// Copy the 57 ints of the generator state out to s / back in from s.
void dran3get(int* s);
void dran3set(const int* s);

// Seeds the generator (seed > 0 reseeds with -seed, seed <= 0 with seed
// itself; 0 only consumes one draw), then discards (seed & 63) * 17 draws.
// The normal-deviate cache is left alone.
void SetRandomSeed(int seed);

// Next uniform draw, never 0.
double GetUniform();

// Standard normal by Box-Muller; each pair hands out its sine deviate first
// and keeps the cosine deviate for the next call.
double GetNormal();

// Drops a kept normal deviate so that the next GetNormal makes a fresh pair.
void ResetNormalSamplerCounter();
