// A dose statement written twice, word for word, encodes its doses twice:
// one warning per such statement. (An observation taken twice from one cell
// is refused where it happens, naming the row: data/EncodeDoseObs.cpp.)
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/ProcessInputData.h"
#include "data/ReadData.h"
#include "driver/TarvexOptimizationProcess.h"

namespace {

std::string FilterKey(const CFilter& f) {
  return f.sColName + '\x1f' + f.sValue;
}

// The statement as a user would write it (filters and codes left out) and a
// key that holds everything that decides what the statement encodes.
bool Describe(const CColumnMapping& m, std::string& text, std::string& key,
              const char*& what) {
  if (const auto* d = MappingAs<CColumnMappingDosepoint>(&m)) {
    text = std::string(m.GetType() == CMT_Dosepoint2 ? "dose2(" : "dose(") +
           d->sDoseName + " = " + d->sAmountColName;
    if (!d->sRateColName.empty())
      text += (d->bDuration ? ", duration = " : ", ") + d->sRateColName;
    text += ")";
    key = std::to_string(m.GetType()) + '\x1f' + d->sDoseName + '\x1f' +
          d->sAmountColName + '\x1f' + d->sRateColName + '\x1f' +
          (d->bDuration ? "1" : "0") + '\x1f' + FilterKey(d->filter);
    what = "doses";
    return true;
  }
  return false;
}

}  // namespace

void WarnRepeatedDoseStatements(const CReadData& rd, const std::string& coldefs) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  struct Seen {
    std::string text;
    const char* what;
    int count;
  };
  std::map<std::string, size_t> index;
  std::vector<Seen> seen;
  for (const auto& m : rd.colmaps) {
    std::string text, key;
    const char* what = nullptr;
    if (!Describe(*m, text, key, what)) continue;
    auto it = index.find(key);
    if (it == index.end()) {
      index.emplace(key, seen.size());
      seen.push_back({text, what, 1});
    } else {
      seen[it->second].count++;
    }
  }
  for (const Seen& s : seen)
    if (s.count > 1)
      std::fprintf(stderr,
                   "Warning: %s is written %d times in column definition file "
                   "'%s'; each copy adds the same %s again\n",
                   s.text.c_str(), s.count, coldefs.c_str(), s.what);
}
