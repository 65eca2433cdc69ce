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

unsigned long long ExponentialCache::Hash(int m, double dt, const double* jac) const {
  uint64_t h = 0x9e3779b97f4a7c15ULL * static_cast<uint64_t>(m + 1) ^ Bits(dt);
  for (int i = 0; i < m * m; ++i) {
    h ^= Bits(jac[i]) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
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
  Slot* s = Lookup(m, dt, jac, Hash(m, dt, jac));
  if (s == nullptr) return nullptr;
  s->age = ++clock_;
  return s->jac + m * m;
}

const double* ExponentialCache::Store(int m, double dt, const double* jac,
                                      const double* expm) {
  // Entries are laid out for the largest order seen, so a smaller system
  // after a larger one fits in them.
  Reserve(m);
  const unsigned long long hash = Hash(m, dt, jac);
  Slot* set = &slots_[2 * (hash & static_cast<unsigned long long>(sets_ - 1))];
  Slot* s = Lookup(m, dt, jac, hash);
  if (s == nullptr) s = set[0].age <= set[1].age ? &set[0] : &set[1];
  const int mm = m * m;
  s->m = m;
  s->dt = dt;
  s->hash = hash;
  s->age = ++clock_;
  std::copy(jac, jac + mm, s->jac);
  std::copy(expm, expm + mm, s->jac + mm);
  return s->jac + mm;
}

void ExponentialCache::Clear() {
  for (Slot& s : slots_) {
    s.m = -1;
    s.age = 0;
  }
}
