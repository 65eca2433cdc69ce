// The column-definition language: the statements of columns and model names
// (ColDefValueStatements.cpp holds those with numbers and blocks,
// ColDefTables.cpp the output tables, ColDefFile.cpp the reading of a file).
// Column names are only recorded here; they are tied to data columns once
// the data file is read.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/ColDefParserInternal.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "data/StatementText.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/Utilities.h"

namespace coldef {

bool SeeAssign(const char*& p) { return SeeChar(p, '=') || SeeChar(p, '<', '-'); }

bool Expect(CReadData& rd, const char*& p, char c, const char* message) {
  if (SeeChar(p, c)) return true;
  rd.SetErrAt(p, message);
  return false;
}

const std::vector<const char*>& StatementKeywords() {
  static const std::vector<const char*> keywords = {
      "id",   "date",  "time",  "mdv",      "carry", "covr",   "fcovr",   "event",
      "obs",  "dose",  "dose1", "dose2",    "reset", "ss",     "addl",    "sscol",
      "ssoffcol", "iicol", "addlcol", "unit", "table", "simtbl"};
  return keywords;
}

bool StatementAt(const char* p) {
  for (const char* word : StatementKeywords()) {
    const char* q = p;
    if (SeeWord(q, word) && SeeChar(q, '(')) return true;
  }
  return false;
}

}  // namespace coldef

using namespace coldef;

namespace {

// "(" col ")" statements: time, sscol, ssoffcol, iicol, addlcol.
template <class M>
bool SingleColumn(CReadData& rd, const char*& p, const char* noColumn) {
  auto m = std::make_shared<M>();
  rd.colmaps.push_back(m);
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  if (!SeeId(p, m->sColName, 1)) {
    rd.SetErrAt(p, noColumn);
    return false;
  }
  return Expect(rd, p, ')', "Expected ')'");
}

// In a list whose items may stand apart by blanks alone, the next statement
// after an item means the list was not closed: the error is at the end of
// that item, where the ")" is missing, rather than inside the next
// statement, read as one more item. itemEnd is where the item ended (null
// before the first item or after a comma).
bool RefuseUnclosedList(CReadData& rd, const char* p, const char* itemEnd,
                        const char* keyword) {
  if (!itemEnd || !StatementAt(p)) return true;
  // The item's readers skip the blanks after it: back to its last character.
  while (rd.pColDefText && itemEnd > rd.pColDefText && (itemEnd[-1] == ' ' || itemEnd[-1] == '\t' ||
                                      itemEnd[-1] == '\n' || itemEnd[-1] == '\r'))
    --itemEnd;
  rd.SetErrAt(itemEnd, std::string("Expected ')' to close ") + keyword +
                           "(...) before the next statement");
  return false;
}

bool IdStatement(CReadData& rd, const char*& p) {
  auto m = std::make_shared<CColumnMappingId>();
  rd.colmaps.push_back(m);
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  const char* itemEnd = nullptr;
  for (;;) {
    if (SeeChar(p, ')')) return true;
    if (!RefuseUnclosedList(rd, p, itemEnd, "id")) return false;
    std::string col;
    if (!SeeId(p, col, 1)) {
      rd.SetErrAt(p, "expected id colname");
      return false;
    }
    if (m->colNames.size() == 5) {
      rd.SetErrAt(p, "expecting no more than 5 ID colnames");
      return false;
    }
    m->colNames.push_back(col);
    itemEnd = p;
    if (SeeChar(p, ',')) itemEnd = nullptr;
  }
}

bool MdvStatement(CReadData& rd, const char*& p) {
  auto m = std::make_shared<CColumnMappingMDV>();
  rd.colmaps.push_back(m);
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  if (!SeeId(p, m->sColName, 1)) {
    rd.SetErrAt(p, "expected mdv colname");
    return false;
  }
  if (!rd.ParseNameNumberPairs(p, m->pairs)) return false;
  return Expect(rd, p, ')', "Expected ')'");
}

bool CarryStatement(CReadData& rd, const char*& p) {
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  for (;;) {
    if (SeeChar(p, ')')) return true;
    auto m = std::make_shared<CColumnMappingCarry>();
    if (!SeeId(p, m->sColName, 1)) {
      rd.SetErrAt(p, "expected colname");
      return false;
    }
    if (!rd.ParseFilter(p, m->filter)) return false;
    rd.colmaps.push_back(m);
    SeeChar(p, ',');
  }
}

// Whether the model interpolates the covariate forward.
int ModelSaysForward(const std::string& name) {
  int i = GetCovariateNumber(name.c_str());
  if (i < 0) return 0;
  int direction = -1;
  GetCovariateDirection(&i, &direction);
  return direction == 1 ? 1 : 0;
}

// Reads "name <- colname" (or "name = colname"); on failure records the
// message of the part that is missing.
bool SeeNameToColumn(CReadData& rd, const char*& p, std::string& name,
                     std::string& col, const char* nameMessage) {
  if (!SeeId(p, name, 0)) {
    rd.SetErrAt(p, nameMessage);
    return false;
  }
  if (!SeeAssign(p)) {
    rd.SetErrAt(p, "expected '<-' or '='");
    return false;
  }
  if (!SeeId(p, col, 1)) {
    rd.SetErrAt(p, "expected colname");
    return false;
  }
  return true;
}

bool CovariateStatement(CReadData& rd, const char*& p, bool forward) {
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  const std::vector<std::string> covariates = ReadModelNames().covariates;
  const char* itemEnd = nullptr;
  for (;;) {
    if (SeeChar(p, ')')) return true;
    if (!RefuseUnclosedList(rd, p, itemEnd, forward ? "fcovr" : "covr")) return false;
    auto m = std::make_shared<CColumnMappingCovariate>();
    ScanWhite(p);
    const char* at = p;
    if (!SeeNameToColumn(rd, p, m->sCovName, m->sColName, "expected covname"))
      return false;
    // The statement and where it stands, for the warnings that name it (a
    // covariate the model does not have, or one mapped more than once).
    if (rd.pColDefText) {
      int line = 1, column = 1;
      LineAndColumn(rd.pColDefText, (size_t)(at - rd.pColDefText), line, column);
      m->sStatement = std::string(forward ? "fcovr(" : "covr(") + m->sCovName + " = " +
                      m->sColName + ") in column definition file '" +
                      VisibleText(rd.sColDefFileName) +
                      "', line " + std::to_string(line);
    }
    // A name that differs from a model covariate only in letter case maps
    // nothing; the message is kept for when the model's covariate is left
    // without values.
    if (IsCaseOnlyMatch(m->sCovName, covariates) && rd.pColDefText)
      m->sCaseOnlyProblem =
          NotAModelName(std::string(forward ? "fcovr(" : "covr(") + m->sCovName + " = " +
                            m->sColName + ")",
                        m->sCovName, "a covariate", "covariates", covariates) +
          DescribeColDefPosition(rd.pColDefText, (size_t)(at - rd.pColDefText),
                                 rd.sColDefFileName);
    const std::string shown =
        std::string(forward ? "fcovr(" : "covr(") + m->sCovName + " = " + m->sColName + ")";
    if (CovariateFilterFirst(rd, p, shown) ||
        !ReadTranslation(rd, p, m->pairs, shown, m->sColName))
      return false;
    if (!rd.ParseFilter(p, m->filter)) return false;
    m->bForward = forward ? 1 : ModelSaysForward(m->sCovName);
    rd.colmaps.push_back(m);
    itemEnd = p;
    if (SeeChar(p, ',')) itemEnd = nullptr;
  }
}

// An event() statement holds one row filter for all its items, which may be
// written after any of them; a filter unlike one written before it would
// replace it, and the items before would be read with another filter than
// written: refused.
bool TakeEventFilter(CReadData& rd, const char* at, const CFilter& written,
                     CFilter& statement, const std::string& item) {
  if (written.sColName.empty()) return true;
  const auto shown = [](const CFilter& f) {
    return "(" + f.sColName + " = \"" + f.sValue + "\")";
  };
  if (!statement.sColName.empty() &&
      (statement.sColName != written.sColName || statement.sValue != written.sValue)) {
    rd.SetErrAt(at, "the row filter " + shown(written) + " of " + item +
                        " would replace the filter " + shown(statement) +
                        " written before it: an event() statement has one row filter, for all "
                        "its items; write the items of another filter in an event() statement "
                        "of their own");
    return false;
  }
  statement = written;
  return true;
}

bool EventStatement(CReadData& rd, const char*& p) {
  auto m = std::make_shared<CColumnMappingEvent>();
  rd.colmaps.push_back(m);
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  std::vector<ModelNameUse> uses;
  const char* itemEnd = nullptr;
  for (;;) {
    if (SeeChar(p, ')')) return CheckObservables(rd, uses);
    if (!RefuseUnclosedList(rd, p, itemEnd, "event")) return false;
    std::string name, col;
    ScanWhite(p);
    const char* at = p;
    if (!SeeNameToColumn(rd, p, name, col, "expected censor name")) return false;
    uses.push_back({at, name, "event(" + name + " = " + col + ")"});
    m->eventNames.push_back(name);
    m->colNames.push_back(col);
    ScanWhite(p);
    const char* filterAt = p;
    CFilter filter;
    if (!rd.ParseFilter(p, filter)) return false;
    if (!TakeEventFilter(rd, filterAt, filter, m->filter, uses.back().what)) return false;
    itemEnd = p;
    if (SeeChar(p, ',')) itemEnd = nullptr;
  }
}

bool ObsStatement(CReadData& rd, const char*& p) {
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  std::string name, col;
  ScanWhite(p);
  const char* at = p;
  if (!SeeNameToColumn(rd, p, name, col, "expected obsname")) return false;
  auto m = std::make_shared<CColumnMappingObservation>();
  m->sObsName = name;
  m->sColName = col;
  rd.colmaps.push_back(m);
  // The filter and the word translation, in either order.
  const std::string shown = "obs(" + name + " = " + col + ")";
  if (IsPairListNext(p)) {
    if (!ReadTranslation(rd, p, m->pairs, shown, col) || !rd.ParseFilter(p, m->filter))
      return false;
  } else if (!rd.ParseFilter(p, m->filter) || !ReadTranslation(rd, p, m->pairs, shown, col)) {
    return false;
  }
  if (SeeChar(p, ',') && SeeWord(p, "bql")) {
    if (!SeeAssign(p)) {
      rd.SetErrAt(p, "expected '<-' or '='");
      return false;
    }
    if (!SeeId(p, m->sBQLColName, 1)) {
      rd.SetErrAt(p, "expected BQL colname");
      return false;
    }
  }
  return Expect(rd, p, ')', "Expected ')'") &&
         CheckObservables(rd, {{at, name, "obs(" + name + " = " + col + ")"}});
}

template <class M>
bool DoseStatement(CReadData& rd, const char*& p, const char* keyword) {
  auto m = std::make_shared<M>();
  rd.colmaps.push_back(m);
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  ScanWhite(p);
  const char* at = p;
  if (!SeeId(p, m->sDoseName, 0)) {
    rd.SetErrAt(p, "expected dosepoint name");
    return false;
  }
  // The "=" may be left out, the column then standing apart from the name:
  // a character glued to the name (A2!) would be read as a column of its
  // own.
  const char* afterName = p;
  if (!SeeAssign(p) && *afterName != ' ' && *afterName != '\t' && *afterName != '\n' &&
      *afterName != '\r' && *afterName != '#') {
    rd.SetErrAt(afterName, "expected '<-' or '=' after the dose point name " + m->sDoseName);
    return false;
  }
  if (!SeeId(p, m->sAmountColName, 1)) {
    rd.SetErrAt(p, "expected amount colname");
    return false;
  }
  if (!rd.ParseFilter(p, m->filter)) return false;
  SeeChar(p, ',');
  const char* save = p;
  if (SeeWord(p, "duration") && SeeAssign(p)) {
    m->bDuration = 1;
    if (!SeeId(p, m->sRateColName, 1)) {
      rd.SetErrAt(p, "expected colname");
      return false;
    }
  } else {
    p = save;  // "duration" without "=" is an ordinary column name
    SeeId(p, m->sRateColName, 1);
  }
  return Expect(rd, p, ')', "expected ')'") &&
         CheckDosePoint(rd, {at, m->sDoseName,
                             std::string(keyword) + "(" + m->sDoseName + " = " +
                                 m->sAmountColName + ")"});
}

}  // namespace

namespace coldef {

int Statement(CReadData& rd, const char*& p) {
  if (SeeWord(p, "id")) return IdStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "date")) return DateStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "time"))
    return SingleColumn<CColumnMappingTime>(rd, p, "expected time colname")
               ? 1 : -1;
  if (SeeWord(p, "mdv")) return MdvStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "carry")) return CarryStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "covr")) return CovariateStatement(rd, p, false) ? 1 : -1;
  if (SeeWord(p, "fcovr")) return CovariateStatement(rd, p, true) ? 1 : -1;
  if (SeeWord(p, "event")) return EventStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "obs")) return ObsStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "dose"))
    return DoseStatement<CColumnMappingDosepoint1>(rd, p, "dose") ? 1 : -1;
  if (SeeWord(p, "dose1"))
    return DoseStatement<CColumnMappingDosepoint1>(rd, p, "dose1") ? 1 : -1;
  if (SeeWord(p, "dose2"))
    return DoseStatement<CColumnMappingDosepoint2>(rd, p, "dose2") ? 1 : -1;
  if (SeeWord(p, "reset")) return ResetStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "ss"))
    return SteadyStateStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "addl"))
    return AddlStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "sscol"))
    return SingleColumn<CColumnMappingSSCol>(rd, p, "expected SS col name")
               ? 1 : -1;
  if (SeeWord(p, "ssoffcol"))
    return SingleColumn<CColumnMappingSSOffCol>(
               rd, p, "expected SS offset col name") ? 1 : -1;
  if (SeeWord(p, "iicol"))
    return SingleColumn<CColumnMappingIICol>(rd, p, "expected II col name")
               ? 1 : -1;
  if (SeeWord(p, "addlcol"))
    return SingleColumn<CColumnMappingADDLCol>(rd, p, "expected ADDL col name")
               ? 1 : -1;
  if (SeeWord(p, "unit")) return UnitStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "table")) return TableStatement(rd, p) ? 1 : -1;
  if (SeeWord(p, "simtbl")) return SimTblStatement(rd, p) ? 1 : -1;
  return 0;
}

}  // namespace coldef
