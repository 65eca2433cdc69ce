#pragma once
// The envelope of the importance-sampling integration: its kind, centre and
// factor, the constants of its log density, the uniform points and the
// draws with their log envelope densities.

enum class EnvelopeKind {
  Normal,             // N(mu, L L')
  TwoNormals,         // equal mixture of N(mu, L L') and N(mu, a^(2/n) L L')
  ThreeNormals,       // ... and N(mu, (a/2)^(2/n) L L')
  DoubleExponential,  // mu + L z, independent Laplace z of variance 1
  Population,         // N(0, omega)
  StudentT            // multivariate t with nu degrees of freedom, scale L L'
};

struct ImportanceEnvelope {
  EnvelopeKind kind = EnvelopeKind::Normal;
  int n = 0;     // random effects
  int N = 0;     // samples
  int dim = 0;   // uniform coordinates per sample (n + 1 for the t)
  bool quasi = false;  // Sobol points (iflagmcpem 0)
  double nu = 0;       // degrees of freedom of the t
  double f1 = 1, f2 = 1, f1sq = 1, f21sq = 1;  // mixture scales and their squares
  double c0 = 0, c1 = 0, c2 = 0;  // constants of the log densities
  int h = 0, t1 = 0, t2 = 0;      // last samples of the first mixture components
  double* mu = nullptr;           // centre, n values
  double* L = nullptr;            // factor, lower triangle, leading dimension n
  // Quasi-random t: the chi-square quantile of each sample's stratified
  // coordinate (N values).
  const double* strata = nullptr;
};

// The envelope of impsampdof for n random effects and N samples: the
// diagonal of omegacholsub raised to 1e-10 where it is smaller in magnitude,
// or, for the population envelope, xmusub cleared and omegacholsub set to the
// lower triangle of omegalchol; then the constants of the log densities.
ImportanceEnvelope MakeEnvelope(int n, int N);

// The uniform points of every sample (dim x N, one column per sample).
void FillUniformPoints(const ImportanceEnvelope& e, double* points);

// Sample k (from 1) from its uniform point u: the standardised draw into z
// (n values), the sample mu + L z into out; returns its log envelope density.
double DrawSample(const ImportanceEnvelope& e, int k, const double* u, double* z, double* out);
