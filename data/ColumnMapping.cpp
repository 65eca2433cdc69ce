/*
 * Gives the two output-table mappings their working parts: a staged result file opened under the
 * mapping's own name, and an in-place sort of its time list.
 */
#include "data/ColumnMapping.h"

namespace {

// Ascending sort of a time list (stable; nothing to do below two entries).
void SortTimes(std::vector<double>& times) {
  if (!times.empty()) MergeSortDoubles(times.data(), 0, (int)times.size());
}

}  // namespace

CColumnMappingTable::CColumnMappingTable() {
  // Each id equals its entry's index in specVars, and all four start switched off with a missing
  // value.
  specVars.push_back({0, "TAD", false, MISSING_VALUE});
  specVars.push_back({1, "IRES", false, MISSING_VALUE});
  specVars.push_back({2, "Weight", false, MISSING_VALUE});
  specVars.push_back({3, "IWRES", false, MISSING_VALUE});
}

void CColumnMappingTable::OpenFile() { file.Open(sFileName, ResultFile::Staged); }

void CColumnMappingTable::CloseFile() { file.Close(); }

void CColumnMappingTable::Sort() { SortTimes(times); }

void CColumnMappingSimTbl::OpenFile() { file.Open(sFileName, ResultFile::Staged); }

void CColumnMappingSimTbl::CloseFile() { file.Close(); }

void CColumnMappingSimTbl::Sort() { SortTimes(times); }
