#pragma once
// Model runtime library: densities, distribution functions, inverse links,
// special functions and random draws that generated model code calls.
// Draws take their variates from the installed callback table through
// unif() and norm() (0.5 and 0 when no table is installed).

// ---- discrete likelihoods
double lpois(double mean, int y);   // log P(Y = y), Poisson
double ppois(double mean, int y);   // P(Y = y) (not cumulative)
double lnegbin_rp(double r, double p, double y);   // size r, success prob p
double lnegbin(double mean, double b, double c, double y);  // alpha = exp(b c)
double pnegbin(double mean, double b, double c, double y);

// ---- continuous distributions
double erlangCDF(double x, int n);
double gammCDF(double x, double shape, double scale, double logScale,
               double lgammaShape);
double gammPDF(double x, double shape, double scale, double logScale,
               double lgammaShape);
// Inverse Gaussian with mean mu and shape lambda = c * mu.
double ldinvgauss(double x, double mean, double c);
double dinvgauss(double x, double mean, double c);
double lpinvgauss(double x, double mean, double c);
double pinvgauss(double x, double mean, double c);
// Weibull with shape k and scale lambda.
double ldweibull(double x, double k, double lambda);
double dweibull(double x, double k, double lambda);
double lpweibull(double x, double k, double lambda);
double pweibull(double x, double k, double lambda);

// ---- normal distribution
double erfunc(double x);
double phi(double x);                  // standard normal distribution function
double iprobit(double x);              // same as phi
double lphi(double r, double s);       // log P(N(0, s^2) < r)
double normCDF(double x, double m, double s);  // N(m, s^2) distribution function
double lpnorm(double x);               // log Phi(x), accurate in both tails
double dLNormdEta(double r, double s, double dr, double ds);
double vfwt(double v, double power);   // max(v, 0)^(power / 2)

// ---- inverse links
double ilogit(double x);
double ilogit(double x, int a, int b);
double iloglog(double x);
double icloglog(double x);

// ---- special functions
double lgamm(double x);           // log Gamma(x); 1e308 outside (0, 2.53e305]
double factorial(double x);
double lambertw(double x);        // principal branch
double chebyshev_eval(double t);  // series of lgamm's table; -1 outside [-1.1, 1.1]
double fsign(double a, double b);
int imax2(int a, int b);
int imin2(int a, int b);

// ---- random draws
double unif_rand();
double norm_rand();
double exp_rand();
double rgamma(double a, double scale);  // -1 for invalid arguments
int rpois(double mu);                   // -1 for invalid (or unrepresentable) mu
double rnegbin(double mean, double b, double c);
double rnegbin_rp(double r, double p);
double rnegbin_rp_geom(int n, double p);
double rnegbin_rp_gamma_poisson(double r, double p);
double rnegbin_rp_reject(double n, double p);
int unifToPoisson(double mean, double u);

// ---- self-checks that nothing in the engine calls
void testGammaDistr();
bool test_rnegbin();
void testTrap();
