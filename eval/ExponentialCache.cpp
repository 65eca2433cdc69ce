#include "eval/ExponentialCache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Doubles of table storage (2 MiB); an entry takes 2*m*m of them.
constexpr size_t kBudget = size_t{1} << 18;
constexpr int kMaxSets = 1024;

// The bits of a double with both zeros alike, since entries compare with ==.
inline uint64_t Bits(double x) {
  if (x == 0.0) return 0;
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

}  // namespace

unsigned long long ExponentialCache::JacobianHash(int m, const double* jac) const {
  uint64_t h = 0x9e3779b97f4a7c15ULL * static_cast<uint64_t>(m + 1);
  for (int i = 0; i < m * m; ++i) {
    h ^= Bits(jac[i]) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

unsigned long long ExponentialCache::Hash(int m, double dt, const double* jac) {
  uint64_t h;
  const int mm = m * m;
  // The same bits hash alike (a Jacobian with a NaN is hashed as any other:
  // the lookup's comparison never matches it).
  if (m == lastM_ && std::memcmp(jac, lastJac_, sizeof(double) * mm) == 0) {
    h = lastJacHash_;
  } else {
    h = JacobianHash(m, jac);
    if (m <= kExponentialCacheMaxOrder) {
      lastM_ = m;
      lastJacHash_ = h;
      std::copy(jac, jac + mm, lastJac_);
    }
  }
  h ^= Bits(dt) * 0xd6e8feb86659fd93ULL;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  return h;
}

void ExponentialCache::Reserve(int m) {
  if (m <= order_) return;
  order_ = m <= kExponentialCacheMaxOrder ? std::max(m, 3) : m;
  const size_t entry = 2 * static_cast<size_t>(order_) * order_;
  int sets = 1;
  if (order_ <= kExponentialCacheMaxOrder) {
    while (sets < kMaxSets && 2 * (2 * static_cast<size_t>(sets)) * entry <= kBudget) sets *= 2;
  }
  sets_ = sets;
  slots_.assign(static_cast<size_t>(2 * sets_), Slot());
  storage_.assign(slots_.size() * entry, 0.0);
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i].jac = storage_.data() + i * entry;
}

ExponentialCache::Slot* ExponentialCache::Lookup(int m, double dt, const double* jac,
                                                 unsigned long long hash) {
  if (sets_ == 0) return nullptr;
  Slot* set = &slots_[2 * (hash & static_cast<unsigned long long>(sets_ - 1))];
  const int mm = m * m;
  for (int w = 0; w < 2; ++w) {
    Slot& s = set[w];
    if (s.m != m || s.hash != hash || !(s.dt == dt)) continue;
    bool same = true;
    for (int i = mm - 1; same && i >= 0; --i) same = s.jac[i] == jac[i];
    if (same) return &s;
  }
  return nullptr;
}

const double* ExponentialCache::Find(int m, double dt, const double* jac) {
  const unsigned long long hash = Hash(m, dt, jac);
  Slot* s = Lookup(m, dt, jac, hash);
  missed_ = s == nullptr;
  if (s == nullptr) {
    missM_ = m;
    missDt_ = dt;
    missJac_ = jac;
    missHash_ = hash;
    return nullptr;
  }
  s->age = ++clock_;
  return s->jac + m * m;
}

const double* ExponentialCache::Place(int m, double dt, const double* jac,
                                      unsigned long long hash, const double* expm) {
  // The older slot of the key's set.
  Slot* set = &slots_[2 * (hash & static_cast<unsigned long long>(sets_ - 1))];
  Slot* s = set[0].age <= set[1].age ? &set[0] : &set[1];
  const int mm = m * m;
  s->m = m;
  s->dt = dt;
  s->hash = hash;
  s->age = ++clock_;
  std::copy(jac, jac + mm, s->jac);
  std::copy(expm, expm + mm, s->jac + mm);
  return s->jac + mm;
}

const double* ExponentialCache::StoreMissed(const double* expm) {
  if (!missed_) return nullptr;
  missed_ = false;
  // The table held no equal key at the Find (and a table laid out afresh
  // holds none at all): a slot of the key's set is taken without a search.
  Reserve(missM_);
  return Place(missM_, missDt_, missJac_, missHash_, expm);
}

void ExponentialCache::Clear() {
  missed_ = false;
  for (Slot& s : slots_) {
    s.m = -1;
    s.age = 0;
  }
}
