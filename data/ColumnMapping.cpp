#include "data/ColumnMapping.h"

namespace {

// Ascending sort of a time list (stable; nothing to do below two entries).
void SortTimes(std::vector<double>& times) {
  if (!times.empty()) MergeSortDoubles(times.data(), 0, (int)times.size());
}

}  // namespace

CColumnMappingTable::CColumnMappingTable() {
  specVars.push_back({0, "TAD", false, MISSING_VALUE});
  specVars.push_back({1, "IRES", false, MISSING_VALUE});
  specVars.push_back({2, "Weight", false, MISSING_VALUE});
  specVars.push_back({3, "IWRES", false, MISSING_VALUE});
}

void CColumnMappingTable::OpenFile() {
  FileHandler opened(sFileName.c_str(), FileHandler::Write);
  file.close();
  file.swap(opened);
}

void CColumnMappingTable::CloseFile() { file.close(); }

void CColumnMappingTable::Sort() { SortTimes(times); }

void CColumnMappingSimTbl::OpenFile() {
  FileHandler opened(sFileName.c_str(), FileHandler::Write);
  file.close();
  file.swap(opened);
}

void CColumnMappingSimTbl::CloseFile() { file.close(); }

void CColumnMappingSimTbl::Sort() { SortTimes(times); }
