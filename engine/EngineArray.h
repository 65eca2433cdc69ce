#pragma once
// Storage of the engines' shared arrays. Every array of an estimation run is
// indexed from 1 and stored column by column (the first index varies
// fastest), is zero-filled when it is created and exists only between its
// creation and its release. Element access is unchecked: it sits on the
// innermost loops of the engines; callers that take indices from outside
// check them against the extents first.

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// Bytes held by all engine arrays of this process, for the check that the end
// of a run releases what its start allocated.
long long EngineArrayBytesInUse();
void EngineArrayCountBytes(long long delta);

// Fatal end of the process for an engine array that cannot be made or that is
// made or released out of turn; the message names the array.
[[noreturn]] void EngineArrayOutOfMemory(const char* name);
[[noreturn]] void EngineArrayMisuse(const char* name, const char* what);

// Byte size of an array of the given extents, or -1 when it overflows a
// signed 64-bit count. Extents of zero or less give 0.
long long EngineArrayByteCount(long long d1, long long d2, long long d3,
                               long long elementSize);

template <class T>
class EngineArray {
 public:
  EngineArray() = default;
  EngineArray(const EngineArray&) = delete;
  EngineArray& operator=(const EngineArray&) = delete;
  EngineArray(EngineArray&& o) noexcept { take(o); }
  EngineArray& operator=(EngineArray&& o) noexcept {
    if (this != &o) {
      drop();
      take(o);
    }
    return *this;
  }
  ~EngineArray() { drop(); }

  // Creates the array with extents d1 x d2 x d3, all zeros. An extent of zero
  // or less gives an empty array, which still counts as created.
  void create(const char* name, long long d1, long long d2 = 1, long long d3 = 1) {
    if (m_created) EngineArrayMisuse(name, "is already allocated");
    if (d1 < 0) d1 = 0;
    if (d2 < 0) d2 = 0;
    if (d3 < 0) d3 = 0;
    long long bytes = EngineArrayByteCount(d1, d2, d3, (long long)sizeof(T));
    if (bytes < 0) EngineArrayOutOfMemory(name);
    long long n = bytes / (long long)sizeof(T);
    try {
      m_v.assign((std::size_t)n, T());
    } catch (...) {
      EngineArrayOutOfMemory(name);
    }
    m_d1 = d1;
    m_d2 = d2;
    m_d3 = d3;
    m_created = true;
    m_bytes = bytes;
    EngineArrayCountBytes(m_bytes);
  }

  // Releases the array; releasing one that does not exist is a misuse.
  void release(const char* name) {
    if (!m_created) EngineArrayMisuse(name, "is not allocated");
    drop();
  }

  bool created() const { return m_created; }
  long long size() const { return (long long)m_v.size(); }
  long long dim1() const { return m_d1; }
  long long dim2() const { return m_d2; }
  long long dim3() const { return m_d3; }

  // Element (1) or (1,1) or (1,1,1); null for an empty array.
  T* data() { return m_v.empty() ? nullptr : m_v.data(); }
  const T* data() const { return m_v.empty() ? nullptr : m_v.data(); }

  T& operator()(long long i) { return m_v[(std::size_t)(i - 1)]; }
  const T& operator()(long long i) const { return m_v[(std::size_t)(i - 1)]; }
  T& operator()(long long i, long long j) {
    return m_v[(std::size_t)((i - 1) + (j - 1) * m_d1)];
  }
  const T& operator()(long long i, long long j) const {
    return m_v[(std::size_t)((i - 1) + (j - 1) * m_d1)];
  }
  T& operator()(long long i, long long j, long long k) {
    return m_v[(std::size_t)((i - 1) + ((j - 1) + (k - 1) * m_d2) * m_d1)];
  }
  const T& operator()(long long i, long long j, long long k) const {
    return m_v[(std::size_t)((i - 1) + ((j - 1) + (k - 1) * m_d2) * m_d1)];
  }

  // Whether (i) or (i,j) lies inside the extents.
  bool has(long long i) const { return i >= 1 && i <= size(); }
  bool has(long long i, long long j) const {
    return i >= 1 && i <= m_d1 && j >= 1 && j <= m_d2 && m_d3 >= 1;
  }

 private:
  void drop() {
    if (m_created) EngineArrayCountBytes(-m_bytes);
    std::vector<T>().swap(m_v);
    m_d1 = m_d2 = m_d3 = 0;
    m_bytes = 0;
    m_created = false;
  }
  void take(EngineArray& o) {
    m_v.swap(o.m_v);
    m_d1 = o.m_d1;
    m_d2 = o.m_d2;
    m_d3 = o.m_d3;
    m_bytes = o.m_bytes;
    m_created = o.m_created;
    o.m_d1 = o.m_d2 = o.m_d3 = 0;
    o.m_bytes = 0;
    o.m_created = false;
  }

  std::vector<T> m_v;
  long long m_d1 = 0, m_d2 = 0, m_d3 = 0;
  long long m_bytes = 0;
  bool m_created = false;
};

// A copy of an array's values (empty where it was not created), and its
// values put back from such a copy (an array not created, or made smaller
// since, takes what fits): for a check that overwrites arrays the fit's
// report still reads.
template <class T>
void SaveArray(const EngineArray<T>& a, std::vector<T>& copy) {
  copy.clear();
  if (a.created()) copy.assign(a.data(), a.data() + a.size());
}
template <class T>
void RestoreArray(EngineArray<T>& a, const std::vector<T>& copy) {
  if (!a.created()) return;
  const std::size_t n = copy.size() < (std::size_t)a.size() ? copy.size() : (std::size_t)a.size();
  for (std::size_t k = 0; k < n; ++k) a.data()[k] = copy[k];
}

// A 100-character text field of the engine, padded with blanks, without a
// terminator.
constexpr int ENGINE_TEXT_LENGTH = 100;
using EngineText = std::array<char, ENGINE_TEXT_LENGTH>;

inline void BlankText(EngineText& t) { t.fill(' '); }
// Copies at most 100 characters of a name into a blanked field; a longer name
// is cut at the field's end.
inline void SetText(EngineText& t, const char* s) {
  BlankText(t);
  std::size_t n = s ? std::strlen(s) : 0;
  if (n > (std::size_t)ENGINE_TEXT_LENGTH) n = ENGINE_TEXT_LENGTH;
  if (n) std::memcpy(t.data(), s, n);
}
// The field's text without its trailing blanks.
inline std::string TrimmedText(const EngineText& t) {
  std::size_t n = t.size();
  while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\0')) --n;
  return std::string(t.data(), n);
}

// A table of texts indexed from 1; created blank.
using EngineTextArray = EngineArray<EngineText>;
void CreateBlankTexts(EngineTextArray& a, const char* name, long long n);
