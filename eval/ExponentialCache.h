#pragma once
#include <vector>

// The matrix exponentials exp(dt*J) of the ODE driver's recent level-6
// intervals, found again by the order m, the step dt and the Jacobian J, all
// equal exactly (== on every entry, as the driver's reuse rule compares: a
// NaN never matches). A subject evaluation repeats its intervals' steps with
// one Jacobian, and the engines evaluate subjects again with parameters that
// leave the Jacobian alone (a random effect of the observation model, a
// finite-difference step of another parameter): each such interval costs a
// lookup instead of an exponential, and its result is the one the
// exponential routine gave for the same J and dt.
//
// Orders up to kExponentialCacheMaxOrder are kept in a two-way set-associative
// table of a fixed memory budget (the most recent entry of a set wins over
// the older one); storage is allocated when the order first grows and never
// in the steady state. Larger orders keep the most recent entry only.

constexpr int kExponentialCacheMaxOrder = 10;

class ExponentialCache {
 public:
  // The cached exp(dt*J) of order m (column-major, m*m doubles), or null.
  const double* Find(int m, double dt, const double* jac);
  // Stores exp(dt*J) for the key of the last Find, which found nothing,
  // without a second search, and returns the stored copy. The Jacobian given
  // to that Find must still hold the same entries; null when the last Find
  // found its entry (nothing is stored).
  const double* StoreMissed(const double* expm);
  // Forgets every entry (the driver's exponential routine was replaced).
  void Clear();

 private:
  struct Slot {
    int m = -1;
    double dt = 0;
    unsigned long long hash = 0;
    unsigned long long age = 0;
    double* jac = nullptr;  // m*m entries, then the exponential's m*m
  };
  unsigned long long Hash(int m, double dt, const double* jac);
  unsigned long long JacobianHash(int m, const double* jac) const;
  Slot* Lookup(int m, double dt, const double* jac, unsigned long long hash);
  const double* Place(int m, double dt, const double* jac, unsigned long long hash,
                      const double* expm);
  void Reserve(int m);

  // The last Jacobian hashed (orders up to kExponentialCacheMaxOrder) and
  // its hash: a subject evaluation asks with one Jacobian for each of its
  // intervals, so the entries are compared with it instead of hashed again.
  // The key of the last Find when it found nothing (missed_).
  bool missed_ = false;
  int missM_ = 0;
  double missDt_ = 0;
  const double* missJac_ = nullptr;
  unsigned long long missHash_ = 0;

  int lastM_ = -1;
  unsigned long long lastJacHash_ = 0;
  double lastJac_[kExponentialCacheMaxOrder * kExponentialCacheMaxOrder] = {};

  int order_ = 0;       // the largest order the storage is laid out for
  int sets_ = 0;        // sets of two slots
  unsigned long long clock_ = 0;
  std::vector<Slot> slots_;
  std::vector<double> storage_;
};
