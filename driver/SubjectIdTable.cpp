// The sorted table of subject id texts (CTarvex::idTable). Positions are
// what the event streams and every SubjectId carry. The data input starts
// every run with a sentinel entry (four characters of code 127) that stays
// last: the search never orders a text against the last entry.
#include <cstring>
#include <string>

#include "driver/Tarvex.h"

namespace {

// Byte-wise comparison as unsigned characters; a prefix sorts first.
int CompareIdText(const std::string& a, const char* b) {
  const size_t nb = std::strlen(b);
  const size_t n = a.size() < nb ? a.size() : nb;
  int c = std::memcmp(a.data(), b, n);
  if (c != 0) return c;
  return a.size() < nb ? -1 : (a.size() > nb ? 1 : 0);
}

char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

int CTarvex::BinLocateSubject(const std::string& text) const {
  int n = nIds;
  int lo = 0;
  if (n < 2) return 0;
  for (;;) {
    int half = n / 2;
    n -= half;
    int mid = lo + n;
    if (CompareIdText(text, idTable[mid - 1]) <= 0) {
      if (n <= 1) return lo;
    } else {
      if (half == 1) return mid;
      lo = mid;
      n = half;
    }
  }
}

void CTarvex::InsertSubjectAt(const char* text, int pos) {
  if (nIds + 5 >= nIdCapacity) {
    const int capacity = nIdCapacity * 5 / 4;
    char** grown = new char*[capacity]();
    for (int i = 0; i < nIds; ++i) grown[i] = idTable[i];
    delete[] idTable;
    idTable = grown;
    nIdCapacity = capacity;
  }
  for (int i = nIds; i > pos; --i) idTable[i] = idTable[i - 1];
  idTable[pos] = CopyText(text);
  ++nIds;
}

int CTarvex::InternSubjectIdString(const std::string& text) {
  const int pos = BinLocateSubject(text);
  if (pos < nIds && CompareIdText(text, idTable[pos]) == 0) return pos;
  InsertSubjectAt(text.c_str(), pos);
  return pos;
}

int CTarvex::LookupSubjectIdString(const std::string& text) const {
  const int pos = BinLocateSubject(text);
  if (pos < nIds && CompareIdText(text, idTable[pos]) == 0) return pos;
  return -1;
}

const char* CTarvex::IdText(int index) const {
  if (index < 0 || index >= nIds || !idTable || !idTable[index]) return "";
  return idTable[index];
}
