// Reading a dataset's data file: column names, units, cells, values, the
// columns with special roles and the subject ids.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/BqlFlags.h"
#include "data/CellWarnings.h"
#include "data/DataFileLines.h"
#include "data/InputChecks.h"
#include "data/DataLineSplit.h"
#include "data/LargeBlocks.h"
#include "driver/Utilities.h"
#include "data/ReadData.h"
#include "data/RepeatedColumns.h"
#include "data/RowShape.h"
#include "data/SeparatorNotes.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"

namespace {

const char* KindWord(int kind) {
  return kind == 1 ? "main" : kind == 2 ? "dosing" : "parameters";
}

[[noreturn]] void TooManyColumns(const std::string& path, int n) {
  std::fprintf(stderr,
               "Error: Data file '%s' has %d columns; at most %d are "
               "supported.\n",
               VisibleText(path).c_str(), n, CReadData::kMaxColumns);
  TarvexErrorExit();
}

// The value of a category name: the last matching pair's number, compared
// without regard to case; MISSING_VALUE without a match.
double CategoryValue(const char* text, const NameNumberPairs& pairs) {
  const char* p = text;
  double v;
  if (!*text || SeeNum(p, v, true)) return MISSING_VALUE;
  p = text;
  std::string token;
  if (!SeeId(p, token, 1)) return MISSING_VALUE;
  for (size_t i = pairs.size(); i-- > 0;)
    if (strcasecmp(pairs[i]->sName.c_str(), token.c_str()) == 0)
      return pairs[i]->dNumber;
  return MISSING_VALUE;
}

}  // namespace

void CReadData::ReadDataFile_Phase1(
    int kind, const std::string& path, int /*unused*/, int bCSV,
    ModelNameList& covNames, ModelNameCounts& covCounts,
    ModelNameList& cmtNames, ModelNameCounts& cmtCounts,
    ModelNameList& obsNames, std::vector<double>& obsBqlLimits,
    ModelNameCounts& obsCounts, int& bClockTime) {
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
  if (!f) {
    std::fprintf(stderr, "Error: Cannot open data file '%s'\n", VisibleText(path).c_str());
    TarvexErrorExit();
  }
  struct stat info {};
  const long long fileSize =
      fstat(fileno(f), &info) == 0 ? (long long)info.st_size : 0;
  sFileName = path;
  nCol = 0;
  nItems = 0;
  nBuf = 0;
  nData = 0;
  CheckDataSize();
  cellText.clear();

  std::vector<datafile::CellSpan> cells;
  int lineNo = 0, rowNo = 0;
  LineSource lines(f, fileSize);
  const bool unreadable = std::ferror(f) != 0;  // a directory, for one
  std::fclose(f);
  if (unreadable) {
    std::fprintf(stderr, "Error: Cannot open data file '%s'\n", VisibleText(path).c_str());
    TarvexErrorExit();
  }
  // A NUL byte would end its line early and drop the rest of it (or the
  // whole row) without a word.
  int nulLine = 0, nulColumn = 0;
  if (lines.FindNul(nulLine, nulColumn)) {
    std::fprintf(stderr,
                 "Error: Data file '%s' holds a NUL byte at line %d, column "
                 "%d; a data file must be plain text.\n",
                 VisibleText(path).c_str(), nulLine, nulColumn);
    TarvexErrorExit();
  }
  // A carriage return alone inside a file of line feeds would cut its line
  // in two, each half read as a line.
  int crLine = 0, crColumn = 0;
  if (lines.FindLoneCarriageReturn(crLine, crColumn)) {
    std::fprintf(stderr,
                 "Error: Data file '%s' holds a carriage return (\\r) that no line feed follows "
                 "in line %d, column %d, while its lines end in line feeds: it would cut the line "
                 "in two there; take it out.\n",
                 VisibleText(path).c_str(), crLine, crColumn);
    TarvexErrorExit();
  }
  rowLine.clear();
  sFirstRowText.clear();
  bReadAsCsv = bCSV != 0;
  sHeaderUnread.clear();
  // Every cell is ended by a NUL in the block once its row is split; the
  // block becomes the table of cell texts.
  std::vector<size_t> cellAt;
  while (char* line = lines.Next()) {
    lineNo++;
    char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0') continue;
    if (p[0] == '#' && p[1] == '#') {
      if (rowNo > 0) {
        // The rows read so far were split by other names: refuse rather
        // than misalign every later cell.
        std::fprintf(stderr,
                     "Error: Data file '%s' has a column-name line after its "
                     "first data row, at line %d.\n",
                     VisibleText(path).c_str(), lineNo);
        TarvexErrorExit();
      }
      RefuseSecondLine(*this, "names", sHeaderLine, iHeaderLine, lineNo, p);
      sHeaderLine = p;
      iHeaderLine = lineNo;
      sHeaderUnread.clear();
      sHeaderComment.clear();
      if (bCSV) {
        datafile::SplitCsvHeader(p + 2, colNames);
      } else {
        const char* stop = datafile::SplitBlankHeader(p + 2, colNames);
        // A "#" after a blank or a comma begins a comment; one written
        // directly after a name is a character no name may hold.
        const bool comment = *stop == '#' && (stop == p + 2 || stop[-1] == ' ' ||
                                              stop[-1] == '\t' || stop[-1] == ',');
        (comment ? sHeaderComment : sHeaderUnread) = stop;
      }
      DropTrailingUnnamedColumns(*this);
      if ((int)colNames.size() > kMaxColumns)
        TooManyColumns(path, (int)colNames.size());
      nCol = (int)colNames.size();
      colUnits.resize(nCol);
      continue;
    }
    if (p[0] == '#' && p[1] == '@') {
      // Read once the columns are known (the units line may come first).
      RefuseSecondLine(*this, "units", sUnitsLine, iUnitsLine, lineNo, p);
      sUnitsLine = p;
      iUnitsLine = lineNo;
      continue;
    }
    if (p[0] == '#') continue;
    RefuseStrayBeforeHash(*this, lineNo, p);

    rowNo++;
    rowLine.push_back(lineNo);
    const size_t lineSize = std::strlen(p);
    // Without a names line the first row is often a header without its
    // "##": kept to show in the messages about missing columns.
    if (rowNo == 1 && sHeaderLine.empty()) sFirstRowText.assign(p, lineSize);
    // The row as written, for a message about its cell count: splitting
    // takes the quotes of a comma-separated row out in place.
    std::string quoted;
    if (bCSV && std::memchr(p, '"', lineSize)) quoted.assign(p, lineSize);
    if (bCSV)
      datafile::SplitCsvRowInPlace(p, cells);
    else
      datafile::SplitBlankRowInPlace(p, cells);
    // Checked before the cells are ended in place, while the row reads as
    // written (its separators show whether commas stand for decimal marks).
    FitRowToColumns(*this, KindWord(kind), rowNo, lineNo,
                    quoted.empty() ? std::string_view(p, lineSize) : std::string_view(quoted),
                    cells);
    const int rowCells = (int)cells.size();
    if (rowNo == 1 && fileSize > 0) {
      // Room for the whole table at once, estimated from the first row's
      // share of the file (pages reserved beyond the need are never
      // touched).
      const double rows = (double)fileSize / (double)(lineSize + 1);
      const double estimate = std::min((double)fileSize + 1.0,
                                       1.1 * rows * rowCells + 16);
      ReserveLarge(cellAt, (size_t)estimate);
    }
    // Each cell is ended where it stands; empty cells share the block's
    // leading NUL.
    for (const datafile::CellSpan& cell : cells) {
      if (cell.size == 0) {
        cellAt.push_back(0);
      } else {
        cell.text[cell.size] = '\0';
        cellAt.push_back(lines.OffsetOf(cell.text));
      }
      nItems++;
    }
    if (nCol == 0) {
      if (rowCells > kMaxColumns) TooManyColumns(path, rowCells);
      nCol = nItems;
      colNames.assign(nCol, std::string());
      colUnits.assign(nCol, std::string());
    }
  }
  cellText.Adopt(std::move(lines.Block()));
  cellText.SetOffsets(std::move(cellAt));
  if (nCol == 0) {
    std::fprintf(stderr,
                 "Error: Data file '%s' has neither a column-name line nor a "
                 "data row.\n",
                 VisibleText(path).c_str());
    TarvexErrorExit();
  }
  ReadUnitsLine(*this);
  // Every row has as many cells as the names line names columns: text that
  // line holds after its last name named no column, and the run goes on as
  // read, but not without a word.
  WarnOfNamesLineEnd(*this);
  InitColumnMappingIndexes(covNames, covCounts, cmtNames, cmtCounts, obsNames,
                           obsBqlLimits, obsCounts);
  // A name given to two columns: a mapping would read the later alone.
  CheckRepeatedColumnNames(*this);
  nRow = nItems / nCol;
  RefuseCellsOfUnnamedColumns(*this);

  // Columns with special roles, each from the first mapping of its kind.
  bool seen[21] = {false};
  for (const auto& m : colmaps) {
    int type = m->GetType();
    if (type < 0 || type > 20 || seen[type]) continue;
    seen[type] = true;
    switch (type) {
      case CMT_Id: {
        auto* id = static_cast<CColumnMappingId*>(m.get());
        int level = 4;  // the last column is level 5
        for (size_t i = id->iCols.size(); i-- > 0 && level >= 0;)
          iIdCol[level--] = id->iCols[i];
        break;
      }
      case CMT_Reset: {
        auto* r = static_cast<CColumnMappingReset*>(m.get());
        iResetCol = r->iCol;
        dResetLow = r->dLow;
        dResetHigh = r->dHigh;
        break;
      }
      case CMT_SSCol:
        iSSCol = static_cast<CColumnMappingSSCol*>(m.get())->iCol;
        break;
      case CMT_SSOffCol:
        iSSOffCol = static_cast<CColumnMappingSSOffCol*>(m.get())->iCol;
        break;
      case CMT_IICol:
        iIICol = static_cast<CColumnMappingIICol*>(m.get())->iCol;
        break;
      case CMT_ADDLCol:
        iADDLCol = static_cast<CColumnMappingADDLCol*>(m.get())->iCol;
        break;
      case CMT_Time:
        iTimeCol = static_cast<CColumnMappingTime*>(m.get())->iCol;
        break;
      case CMT_MDV:
        iMDVCol = static_cast<CColumnMappingMDV*>(m.get())->iCol;
        break;
      case CMT_Date: {
        auto* d = static_cast<CColumnMappingDate*>(m.get());
        iDateCol = d->iCol;
        sDateFormat = d->sFormat;
        iDateBaseYear = d->iBaseYear;
        break;
      }
      default:
        break;
    }
  }


  // Subject ids: every id text of the used levels is interned.
  if (iIdCol[4] < 0) {
    tarvex.InsertSubjectAt("", 0);
  } else {
    // All at once: the table ends as interning row by row would leave it.
    // A text equal to the one before it changes nothing in the interning,
    // so the rows of one subject give their ids once.
    std::vector<std::string_view> ids;
    for (int r = 0; r < nRow; r++)
      for (int k = 0; k < 5; k++)
        if (iIdCol[k] >= 0) {
          const std::string_view text = cellText[(size_t)r * nCol + iIdCol[k]];
          if (ids.empty() || text != ids.back()) ids.push_back(text);
        }
    tarvex.InternSubjectIdStrings(ids);
    RefuseIdsDifferingByMarks(*this);
  }

  // Values: a number or a missing-value marker; anything else stays missing.
  // Mapped numeric cells read only in part are noted for one warning per
  // column (printed once the category names have been applied).
  data.clear();
  ReserveLarge(data, (size_t)nItems);
  data.assign(nItems, MISSING_VALUE);
  nData = nItems;
  CellWarnings cellWarnings(*this);
  // The time and date cells are read by their own converters below.
  std::vector<char> ownReader(nCol, 0);
  if (iTimeCol >= 0 && iTimeCol < nCol) ownReader[iTimeCol] = 1;
  if (iDateCol >= 0 && iDateCol < nCol) ownReader[iDateCol] = 1;
  for (int r = 0, i = 0; r < nRow; r++) {
    for (int c = 0; c < nCol; c++, i++) {
      if (ownReader[c]) continue;
      const char* text = cellText.c_str(i);
      const char* p = text;
      double v;
      NumberFlaw flaw;
      const bool read = SeeNum(p, v, true, &flaw) != 0;
      if (read) data[i] = v;
      cellWarnings.Note(r, c, read, p, text, flaw);
    }
  }

  // Columns that the data file names nowhere cannot carry a covariate, an
  // observation, a dose, ids, MDV flags, resets, steady states or
  // additional doses; nor can they be carried.
  if (nRow > 0) {
    RefuseMappingsWithoutColumns(*this, kind == 1);
    WarnOfCarriedColumnsMissing(*this);
  }

  if (iDateCol >= 0) bClockTime = 1;
  // Mapped covariate and observation columns with category names.
  struct Categorical {
    int col;
    const NameNumberPairs* pairs;
  };
  std::vector<Categorical> categorical;
  for (const auto& m : colmaps) {
    if (auto* c = dynamic_cast<CColumnMappingCovariate*>(m.get())) {
      if (c->iCol >= 0 && !c->pairs.empty())
        categorical.push_back({c->iCol, &c->pairs});
    } else if (auto* o = dynamic_cast<CColumnMappingObservation*>(m.get())) {
      if (o->iCol >= 0 && !o->pairs.empty())
        categorical.push_back({o->iCol, &o->pairs});
    }
  }

  for (int r = 0; r < nRow; r++) {
    const size_t base = (size_t)r * nCol;
    // Dates and times keep the values their converters give; a cell that
    // is no date or time is a typing error, warned about like the numeric
    // cells.
    if (iDateCol >= 0) {
      int error = 0;
      const std::string_view text = cellText[base + iDateCol];
      data[base + iDateCol] =
          ConvertDateToDays(text, sDateFormat, iDateBaseYear, error);
      cellWarnings.NoteDate(r, iDateCol, text, error, RowLine(r));
    }
    if (iTimeCol >= 0) {
      int clock = 0;
      const std::string_view text = cellText[base + iTimeCol];
      const double hours = ConvertHHMM(text, clock);
      data[base + iTimeCol] = hours;
      if (clock) bClockTime = 1;
      cellWarnings.NoteTime(r, iTimeCol, text, hours);
    }
    // A cell that is no number may name a category.
    for (const Categorical& c : categorical) {
      const char* text = cellText.c_str(base + c.col);
      const char* p = text;
      double v;
      if (!*text || SeeNum(p, v, true)) continue;
      data[base + c.col] = CategoryValue(text, *c.pairs);
    }
  }

  cellWarnings.RefuseCellsNotReadWhole(*this);
  cellWarnings.Print(*this);
  WarnNegativeDoseAmounts(*this);
  WarnOfBqlFlags(*this);

  rowOrder.clear();
  ReserveLarge(rowOrder, (size_t)nRow);
  for (int r = 0; r < nRow; r++) rowOrder.push_back(r);
  curRow.assign(nCol, MISSING_VALUE);
  iCurRow = -1;
}
