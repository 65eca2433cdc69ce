#pragma once
// Distribution functions of the sampling engines and the PCWRES residuals:
// the chi-square distribution and its inverse, the incomplete gamma ratio and
// the gamma-function family beneath them (the double-precision cumulative
// distribution library under its published names, interfaces, status codes
// and edge values), the reverse-communication root search they use, the
// standard normal distribution, and Acklam's inverse normal.
//
// Every argument is passed by reference (as a pointer). Failures are reported
// through a status argument or a sentinel value, never by an exception. The
// root searches keep their state process-wide: one chi-square inversion at a
// time per process, from one thread.
//
// The library routines live in namespace dcdflib because two of their names
// (gamma and erf) are also functions of the C library with another meaning;
// the others are also reachable by their plain names.

namespace dcdflib {

// which 1: p and q from x and df; 2: x from p, q and df; 3: df from p, q and
// x. status: 0 computed; -1 which outside 1..3 (bound 1 or 3); -2 p outside
// [0,1]; -3 q outside (0,1]; -4 x < 0; -5 df <= 0 (bound 0 or 1 as the side);
// 1 answer below the search range (bound = its low end); 2 above it (bound
// 1e300); 3 p + q differs from 1 by more than 3 machine epsilons; 10 the
// incomplete gamma ratio failed.
void cdfchi(int* which, double* p, double* q, double* x, double* df, int* status,
            double* bound);
void cumchi(double* x, double* df, double* cum, double* ccum);
void cumgam(double* x, double* a, double* cum, double* ccum);
// Regularised incomplete gamma ratios P(a, x) and Q(a, x); ind 0 asks for
// about 14 digits, 1 for 6, anything else for 3. ans = 2 on error.
void gratio(double* a, double* x, double* ans, double* qans, int* ind);
double gamln(double* a);   // ln gamma(a), a > 0
double gamln1(double* a);  // ln gamma(1 + a), -0.2 <= a <= 1.25
double gam1(double* a);    // 1/gamma(a + 1) - 1, -0.5 <= a <= 1.5
double gamma(double* a);   // gamma(a); 0 where it cannot be computed
double rexp(double* x);    // exp(x) - 1
double rlog(double* x);    // x - 1 - ln x
double erf(double* x);
double erfc1(int* ind, double* x);  // erfc(x), or exp(x^2) erfc(x) for ind != 0
double exparg(int* l);   // largest (l = 0) or most negative safe argument of exp
double spmpar(int* i);   // machine epsilon, smallest normal, largest double
int ipmpar(int* i);      // machine-constant table, 1 <= i <= 10
// Reverse-communication search for a zero of a monotone function on
// [small, big]: call with status 0 and a start x; while status comes back 1,
// evaluate f at x and call again with fx = f(x).
void dinvr(int* status, double* x, double* fx, bool* qleft, bool* qhi);
void dstinv(double* zsmall, double* zbig, double* zabsst, double* zrelst,
            double* zstpmu, double* zabsto, double* zrelto);
// Reverse-communication zero finder on the bracket set by dstzr.
void dzror(int* status, double* x, double* fx, double* xlo, double* xhi, bool* qleft,
           bool* qhi);
void dstzr(double* zxlo, double* zxhi, double* zabstl, double* zreltl);
// Standard normal distribution function and its complement.
void cumnor(double* arg, double* result, double* ccum);

}  // namespace dcdflib

using dcdflib::cdfchi;
using dcdflib::cumchi;
using dcdflib::cumgam;
using dcdflib::cumnor;
using dcdflib::dinvr;
using dcdflib::dstinv;
using dcdflib::dstzr;
using dcdflib::dzror;
using dcdflib::erfc1;
using dcdflib::exparg;
using dcdflib::gam1;
using dcdflib::gamln;
using dcdflib::gamln1;
using dcdflib::gratio;
using dcdflib::ipmpar;
using dcdflib::rexp;
using dcdflib::rlog;
using dcdflib::spmpar;

// Standard normal quantile (Acklam's rational approximation, relative error
// below 1.15e-9); -1e300 for p <= 0 and 1e300 for p >= 1.
double dnorminv(double* p);
// Quantile and density of the two-sided exponential distribution with
// variance 1, and the standard normal density.
double dexp2sideinv(double* p);
double densexp2sidev1(double* x);
double densnormv1(double* x);
