// The row store of the user tables: partial rows of one model time are
// folded into one, rows of single observed variables are held apart until
// the time is complete, repeats are dropped and finished lines are written.
#include <cstdio>
#include <iterator>

#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/Utilities.h"
#include "output/UserTables.h"

TblRow saTblNewLine;
TblRow saTblLineNotPrintedYet;
TblRow saTblLastLinePrinted;
std::map<int, TblRow> lines;
double lastTime = -1.0;
int sourceIndex = 1;

FILE* TableFile() {
  ptb->file.check_is_open();
  return ptb->file.fp();
}

void FlushTableFile(FILE* file) {
  // The table's own file is flushed with its checks: a write that fails
  // ends the run at once, naming the file and the reason.
  if (ptb && ptb->file.fp() == file)
    ptb->file.Flush();
  else
    std::fflush(file);
}

void FoldLines(TblRow& older, TblRow& newer) {
  if (older.size() < newer.size()) older.resize(newer.size());
  for (size_t i = 0; i < newer.size(); ++i)
    if (!newer[i].empty() && older[i] != newer[i]) older[i] = newer[i];
  newer.clear();
}

void FoldLines() {
  TblRow merged;
  for (auto& held : lines) {
    FoldLines(merged, held.second);
    ConsumePred(held.first, lastTime);
  }
  FoldLines(merged, saTblLineNotPrintedYet);
  saTblLineNotPrintedYet.swap(merged);
  lines.clear();
}

long tableLinesWritten = 0;

std::string EmptyTableWarning(const char* kind, const std::string& file) {
  return std::string("the ") + kind + " '" + VisibleText(file) +
         "' holds only its header line: no subject's run has an event it lists (a "
         "time(...) time it reaches, a covariate of covr(...), a dose into a dose point "
         "of dose(...), an observation of obs(...))";
}

void PrintLine(const TblRow& row, FILE* file) {
  ++tableLinesWritten;
  if (file == nullptr) file = TableFile();
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) std::fputc(',', file);
    std::fputs(row[i].c_str(), file);
    saTblLastLinePrinted.push_back(row[i]);
  }
  if (hasDoses) std::fputs(sourceIndex == 2 ? ",Dosing" : ",Main", file);
  std::fputc('\n', file);
  FlushTableFile(file);
}

void DumpLines(FILE* file) {
  if (lines.size() >= 2) {
    auto plain = lines.find(-1);
    if (plain != lines.end()) {
      auto next = std::next(plain);
      FoldLines(next->second, plain->second);
      lines.erase(plain);
    }
  }
  for (auto& held : lines) {
    PrintLine(held.second, file);
    ConsumePred(held.first, lastTime);
  }
  lines.clear();
}

bool CReadData::OnTblEndRowImpl(bool notTimeTriggered,
                                CColumnMappingTable& table, bool hold,
                                int key) {
  TblRow& pending = saTblLineNotPrintedYet;
  bool anyCell = false;
  for (size_t i = pending.size(); i > 0 && !anyCell; --i)
    anyCell = !pending[i - 1].empty();
  if (!anyCell) return false;
  if (saTblLastLinePrinted.size() < pending.size())
    saTblLastLinePrinted.resize(pending.size());
  if (!notTimeTriggered || table.iMode == TBL_MODE_UNIQUE) {
    bool same = true;
    for (size_t i = 0; i < pending.size() && same; ++i)
      same = pending[i] == saTblLastLinePrinted[i];
    if (same) return false;
  }
  saTblLastLinePrinted.clear();
  bool wrote = false;
  if (!hold) {
    PrintLine(pending, TableFile());
    wrote = true;
  } else {
    FoldLines(lines[key], pending);
  }
  lastTime = dTblTime;
  pending.clear();
  return wrote;
}
