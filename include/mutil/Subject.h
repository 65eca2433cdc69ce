#pragma once
#include <cstdint>

// Element type of a subject id: an index into the run's table of id texts.
typedef std::int32_t id_type;

// The ids of one subject, one per nesting level ID1 .. ID5 (level 5 is the
// subject). -1 marks a level the data do not use; data with a single id
// column fill only data[4].
struct SubjectId {
  id_type data[5];
};

// Lexicographic order over the five indices, level 1 first.
inline bool operator<(const SubjectId& a, const SubjectId& b) {
  for (int i = 0; i < 5; ++i) {
    if (a.data[i] != b.data[i]) return a.data[i] < b.data[i];
  }
  return false;
}
inline bool operator==(const SubjectId& a, const SubjectId& b) {
  for (int i = 0; i < 5; ++i) {
    if (a.data[i] != b.data[i]) return false;
  }
  return true;
}
inline bool operator!=(const SubjectId& a, const SubjectId& b) { return !(a == b); }
