// The sorted table of subject id texts (CTarvex::idTable). Positions are
// what the event streams and every SubjectId carry. The data input starts
// every run with a sentinel entry (four characters of code 127) that stays
// last: the search never orders a text against the last entry.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "driver/Tarvex.h"

namespace {

// Byte-wise comparison as unsigned characters; a prefix sorts first. Ids
// are short: one pass over both, without measuring b first.
int CompareIdText(std::string_view a, const char* b) {
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (size_t i = 0;; ++i) {
    if (i == a.size()) return y[i] ? -1 : 0;
    if (!y[i]) return 1;
    const unsigned char x = (unsigned char)a[i];
    if (x != y[i]) return x < y[i] ? -1 : 1;
  }
}

// a before b in the same order, for sorting views.
bool IdTextLess(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return (unsigned char)a[i] < (unsigned char)b[i];
  return a.size() < b.size();
}

char* CopyText(std::string_view text) {
  const size_t n = text.size();
  char* copy = new char[n + 1];
  std::memcpy(copy, text.data(), n);
  copy[n] = '\0';
  return copy;
}

}  // namespace

int CTarvex::BinLocateSubject(std::string_view text) const {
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

// Grows the table by five quarters at a time until it holds `count` entries
// with the room that one insertion at a time keeps (count + 4 < capacity).
static void GrowIdTable(CTarvex& run, int count) {
  int capacity = run.nIdCapacity;
  while (count + 4 >= capacity) capacity = std::max(capacity * 5 / 4, capacity + 1);
  if (capacity == run.nIdCapacity) return;
  char** grown = new char*[capacity]();
  for (int i = 0; i < run.nIds; ++i) grown[i] = run.idTable[i];
  delete[] run.idTable;
  run.idTable = grown;
  run.nIdCapacity = capacity;
}

void CTarvex::InsertSubjectAt(const char* text, int pos) {
  if (nIds + 5 >= nIdCapacity) GrowIdTable(*this, nIds + 1);
  for (int i = nIds; i > pos; --i) idTable[i] = idTable[i - 1];
  idTable[pos] = CopyText(text);
  ++nIds;
}

int CTarvex::InternSubjectIdString(std::string_view text) {
  const int pos = BinLocateSubject(text);
  if (pos < nIds && CompareIdText(text, idTable[pos]) == 0) return pos;
  InsertSubjectAt(std::string(text).c_str(), pos);
  return pos;
}

// One insertion at a time keeps the entries before the last in order and
// never moves the last one (the search never orders a text against it). So
// the table after many insertions is: the old ordered entries and the new
// distinct texts merged in order, then the same last entry. A text equal to
// the last entry is found there only while no ordered entry sorts after it;
// it joins the ordered entries when it comes at a time that one does.
void CTarvex::InternSubjectIdStrings(
    const std::vector<std::string_view>& texts) {
  size_t first = 0;
  if (nIds == 0) {
    if (texts.empty()) return;
    InternSubjectIdString(texts[0]);  // becomes the last entry
    first = 1;
  }
  const int nOrdered = nIds - 1;
  char* last = idTable[nIds - 1];
  const std::string_view lastText(last);
  // Whether an ordered entry sorts after the last entry's text already.
  bool greaterSeen =
      nOrdered > 0 && CompareIdText(lastText, idTable[nOrdered - 1]) < 0;
  bool insertLast = false;
  // Distinct texts (rows of one subject repeat its ids), then order.
  std::vector<std::string_view> fresh;
  std::unordered_set<std::string_view> seen;
  for (size_t k = first; k < texts.size(); ++k) {
    const std::string_view t = texts[k];
    // A text equal to the one just handled changes nothing (rows of one
    // subject repeat its id).
    if (k > first && t == texts[k - 1]) continue;
    if (t == lastText) {
      if (greaterSeen && !insertLast) {
        insertLast = true;
        fresh.push_back(t);
      }
      continue;
    }
    if (t > lastText) greaterSeen = true;
    if (seen.insert(t).second) fresh.push_back(t);
  }
  std::sort(fresh.begin(), fresh.end(),
            [](std::string_view a, std::string_view b) { return IdTextLess(a, b); });
  std::vector<char*> merged;
  merged.reserve((size_t)nIds + fresh.size());
  int i = 0;
  for (const std::string_view t : fresh) {
    while (i < nOrdered && CompareIdText(t, idTable[i]) > 0)
      merged.push_back(idTable[i++]);
    if (i < nOrdered && CompareIdText(t, idTable[i]) == 0) continue;
    merged.push_back(CopyText(t));
  }
  while (i < nOrdered) merged.push_back(idTable[i++]);
  merged.push_back(last);
  GrowIdTable(*this, (int)merged.size());
  for (size_t k = 0; k < merged.size(); ++k) idTable[k] = merged[k];
  nIds = (int)merged.size();
}

int CTarvex::LookupSubjectIdString(std::string_view text) const {
  const int pos = BinLocateSubject(text);
  if (pos < nIds && CompareIdText(text, idTable[pos]) == 0) return pos;
  return -1;
}

const char* CTarvex::IdText(int index) const {
  if (index < 0 || index >= nIds || !idTable || !idTable[index]) return "";
  return idTable[index];
}
