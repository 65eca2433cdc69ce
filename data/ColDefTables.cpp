// The column-definition statements "table" and "simtbl" (output tables), their
// time lists and time sequences.
#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/ColDefParserInternal.h"
#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "data/TextScan.h"

using namespace coldef;

namespace {

const char* const kTimeNeedsParen =
    "Expected '(' after 'time' in a table definition. 'time' is a reserved "
    "word and cannot be used as a variable.";
const char* const kBadFileName =
    "Table file name must not contain quotes, backslashes or control "
    "characters";

// A table's file name is written later between quotes (the results dump,
// the solver error report); characters that could end or escape such a
// quoting are refused.
bool IsSafeFileName(const std::string& name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\')
      return false;
  return true;
}

// The item kinds shared by both table statements.
struct TableLists {
  std::vector<std::string>& varNames;
  std::vector<std::string>& covrNames;
  std::vector<std::string>& doseNames;
  std::vector<std::string>& obsTblNames;
  std::vector<std::string>* predNames;  // null for a simulation table
  std::vector<double>& times;
  std::string& sFileName;
  int& iMode;
  int& iFileLine;
  // The file and mode items read, where they stand and as written: a
  // second one would replace the first.
  const char* fileAt = nullptr;
  std::string fileShown;
  const char* modeAt = nullptr;
  std::string modeShown;
  std::vector<ModelNameUse> observables;  // names of obs() and pred()
  std::vector<ModelNameUse> covariates;   // names of covr()
  std::vector<ModelNameUse> dosePoints;   // names of dose()
};

// A statement's table is written to one file in one mode: a second file or
// mode item would replace the first, and the table would be written
// elsewhere, or otherwise, than one of them says.
bool RefuseSecondItem(CReadData& rd, const char* at, const char* end, const char* first,
                      const std::string& firstShown, const char* what,
                      const char* keyword) {
  if (!first) return true;
  const int line = ColumnDefinitionLine(rd.pColDefText ? rd.pColDefText : "",
                                        rd.pColDefText ? (size_t)(first - rd.pColDefText) : 0);
  rd.SetErrAt(at, std::string(at, end) + " gives the " + keyword + "() statement a second " +
                      what + ", where it has one, " + firstShown + " (line " +
                      std::to_string(line) + "), which it would replace: a table has one " +
                      what + "; keep the one meant");
  return false;
}

bool FileItem(CReadData& rd, const char*& p, std::string& fileName) {
  if (!SeeChar(p, '=')) {
    rd.SetErrAt(p, "Expected '= filename'");
    return false;
  }
  const char* at = p;
  std::string name;
  if (!SeeString(p, name)) {
    rd.SetErrAt(p, "Expected filename");
    return false;
  }
  if (!IsSafeFileName(name)) {
    rd.SetErrAt(at, kBadFileName);
    return false;
  }
  fileName = name;
  return true;
}

// "(" name ["," name ...] ")" of the item word (covr, dose, obs, pred); the
// names are noted in uses, to be checked once the statement has been read.
bool NameList(CReadData& rd, const char*& p, std::vector<std::string>& names,
              const char* noName, const char* item, std::vector<ModelNameUse>& uses) {
  for (;;) {
    std::string name;
    ScanWhite(p);
    const char* at = p;
    if (!SeeId(p, name, 0)) {
      rd.SetErrAt(p, noName);
      return false;
    }
    uses.push_back({at, name, std::string("the table item ") + item + "(" + name + ")"});
    names.push_back(name);
    if (!SeeChar(p, ',')) break;
  }
  return Expect(rd, p, ')', "Expected ')'");
}

bool TimeList(CReadData& rd, const char*& p, CColumnMapping& mapping,
              std::vector<double>& times) {
  if (!SeeChar(p, '(')) {
    rd.SetErrAt(p, kTimeNeedsParen);
    return false;
  }
  if (SeeChar(p, ')')) return true;
  for (;;) {
    double t;
    const int r = ReadNumber(rd, p, t);  // "." and "NA" are no time
    if (r < 0) return false;
    if (r > 0) {
      times.push_back(t);
    } else if (SeeWord(p, "seq")) {
      if (!rd.InitColumnMappingTableTimeSequence(p, mapping)) return false;
    } else {
      rd.SetErrAt(p, "Expected time value");
      return false;
    }
    if (!SeeChar(p, ',')) break;
  }
  return Expect(rd, p, ')', "Expected ')'");
}

// One table item. Returns 1 when an item was read, 0 when none follows (the
// list ends), -1 on an error.
int TableItem(CReadData& rd, const char*& p, CColumnMapping& mapping,
              TableLists& t, bool simulation) {
  const char* keyword = simulation ? "simtbl" : "table";
  ScanWhite(p);
  const char* itemAt = p;
  if (SeeWord(p, "file")) {
    if (!FileItem(rd, p, t.sFileName) ||
        !RefuseSecondItem(rd, itemAt, p, t.fileAt, t.fileShown, "file", keyword))
      return -1;
    t.fileAt = itemAt;
    t.fileShown.assign(itemAt, p);
    if (rd.pColDefText)
      t.iFileLine = ColumnDefinitionLine(rd.pColDefText, (size_t)(itemAt - rd.pColDefText));
    return 1;
  }
  const char* save = p;
  if (SeeWord(p, "mode")) {
    if (SeeChar(p, '=')) {
      std::string word;
      if (!SeeId(p, word, 0)) {
        rd.SetErrAt(p, "Expected mode name");
        return -1;
      }
      if (!RefuseSecondItem(rd, itemAt, p, t.modeAt, t.modeShown, "mode", keyword))
        return -1;
      t.modeAt = itemAt;
      t.modeShown.assign(itemAt, p);
      const char* w = word.c_str();
      if (!simulation && strcasecmp(w, "unique") == 0) {
        t.iMode = 2;
      } else if (!simulation && strcasecmp(w, "first") == 0) {
        t.iMode = 1;
      } else if (strcasecmp(w, "keep") == 0) {
        t.iMode = 3;
      } else if (strcasecmp(w, "all") != 0) {
        rd.SetErrAt(save, simulation
                              ? "Only 'keep' and 'all' mode values are supported"
                              : "Only 'unique', 'first', 'keep', and 'all' mode "
                                "values are supported");
        return -1;
      }
      return 1;
    }
    p = save;  // "mode" without "=" is a variable name
  } else if (SeeWord(p, "time")) {
    return TimeList(rd, p, mapping, t.times) ? 1 : -1;
  } else {
    struct {
      const char* word;
      std::vector<std::string>* list;
      const char* noName;
      std::vector<ModelNameUse>* uses;
    } lists[] = {
        {"covr", &t.covrNames, "Expected covariate name", &t.covariates},
        {"dose", &t.doseNames, "Expected covariate name", &t.dosePoints},
        {"obs", &t.obsTblNames, "Expected observable name", &t.observables},
        {"pred", t.predNames, "Expected observable name", &t.observables},
    };
    for (auto& l : lists) {
      if (!l.list) continue;  // no "pred" list in a simulation table
      if (!SeeWord(p, l.word)) continue;
      if (SeeChar(p, '('))
        return NameList(rd, p, *l.list, l.noName, l.word, *l.uses) ? 1 : -1;
      if (simulation) {
        t.varNames.push_back(l.word);
        return 1;
      }
      rd.SetErrAt(p, "Expected '('");
      return -1;
    }
    if (SeeWord(p, "specvar")) {
      if (!SeeChar(p, '(')) {
        if (simulation) {
          t.varNames.push_back("specvar");
          return 1;
        }
        rd.SetErrAt(p, "Expected '('");
        return -1;
      }
      for (;;) {
        bool known = false;
        if (simulation) {
          if (SeeWord(p, "TAD")) {
            static_cast<CColumnMappingSimTbl&>(mapping).bTAD = true;
            known = true;
          }
        } else {
          for (auto& v : static_cast<CColumnMappingTable&>(mapping).specVars)
            if (SeeWord(p, v.name.c_str())) {
              v.bOn = true;
              known = true;
              break;
            }
        }
        if (!known) {
          rd.SetErrAt(p, "Expected special variable name");
          return -1;
        }
        if (!SeeChar(p, ',')) break;
      }
      return Expect(rd, p, ')', "Expected ')'") ? 1 : -1;
    }
  }
  std::string name;
  if (!SeeId(p, name, 0)) return 0;
  t.varNames.push_back(name);
  return 1;
}

// Two tables of one kind written to one file: the later would write over
// the earlier (refused naming both statements; a file named two ways, as
// t.csv and ./t.csv, is refused with the run's other files).
bool RefuseSharedFile(CReadData& rd, const CColumnMapping& mapping, const TableLists& t,
                      bool simulation) {
  if (!t.fileAt || t.sFileName.empty()) return true;
  for (const auto& other : rd.colmaps) {
    if (other.get() == &mapping || other->GetType() != mapping.GetType()) continue;
    const std::string* file = nullptr;
    int line = 0;
    if (const auto* tb = dynamic_cast<const CColumnMappingTable*>(other.get())) {
      file = &tb->sFileName;
      line = tb->iFileLine;
    } else if (const auto* st = dynamic_cast<const CColumnMappingSimTbl*>(other.get())) {
      file = &st->sFileName;
      line = st->iFileLine;
    }
    if (!file || *file != t.sFileName) continue;
    const char* keyword = simulation ? "simtbl" : "table";
    rd.SetErrAt(t.fileAt, t.fileShown + " gives this " + keyword + "() statement the file of the " +
                              keyword + "() statement of line " + std::to_string(line) +
                              ", which the later table would write over: give each table a "
                              "file of its own");
    return false;
  }
  return true;
}

bool TableItems(CReadData& rd, const char*& p, CColumnMapping& mapping,
                TableLists& t, bool simulation) {
  if (!Expect(rd, p, '(', "Expected '('")) return false;
  for (;;) {
    int r = TableItem(rd, p, mapping, t, simulation);
    if (r < 0) return false;
    if (r == 0 || !SeeChar(p, ',')) break;
  }
  if (!Expect(rd, p, ')', "Expected ')'")) return false;
  if (!t.times.empty()) MergeSortDoubles(t.times.data(), 0, (int)t.times.size());
  if (!RefuseSharedFile(rd, mapping, t, simulation)) return false;
  if (!CheckObservables(rd, t.observables)) return false;
  // A covariate in another letter case would give an empty column (a name
  // the model does not have in any case is checked against its variables
  // before the run); so would a dose point the model does not have.
  const ModelNames model = ReadModelNames();
  for (const ModelNameUse& use : t.covariates)
    if (!RefuseCaseOnlyMatch(rd, use, "a covariate", "covariates", model.covariates))
      return false;
  for (const ModelNameUse& use : t.dosePoints)
    if (!CheckDosePoint(rd, use)) return false;
  return true;
}

}  // namespace

namespace coldef {

bool TableStatement(CReadData& rd, const char*& p) {
  auto m = std::make_shared<CColumnMappingTable>();
  rd.colmaps.push_back(m);
  TableLists t{m->varNames,  m->covrNames, m->doseNames, m->obsTblNames,
               &m->predNames, m->times,    m->sFileName, m->iMode, m->iFileLine,
               nullptr,       {},          nullptr,      {},       {},          {}, {}};
  return TableItems(rd, p, *m, t, false);
}

bool SimTblStatement(CReadData& rd, const char*& p) {
  auto m = std::make_shared<CColumnMappingSimTbl>();
  rd.colmaps.push_back(m);
  TableLists t{m->varNames, m->covrNames, m->doseNames, m->obsTblNames,
               nullptr,     m->times,     m->sFileName, m->iMode, m->iFileLine,
               nullptr,     {},           nullptr,      {},       {},          {}, {}};
  return TableItems(rd, p, *m, t, true);
}

}  // namespace coldef

int CReadData::InitColumnMappingTableTimeSequence(const char*& p,
                                                  CColumnMapping& mapping) {
  std::vector<double>* times = nullptr;
  if (auto* t = dynamic_cast<CColumnMappingTable*>(&mapping)) times = &t->times;
  if (auto* s = dynamic_cast<CColumnMappingSimTbl*>(&mapping)) times = &s->times;
  if (!Expect(*this, p, '(', "Expected '('")) return 0;
  double v[3];
  int n = 0;
  do {
    const int r = ReadNumber(*this, p, v[n]);
    if (r <= 0) {
      if (r == 0) SetErrAt(p, "Expected number");
      return 0;
    }
    n++;
  } while (n < 3 && SeeChar(p, ','));
  if (!Expect(*this, p, ')', "Expected ')'")) return 0;

  double start, end, step;
  if (n == 1) {
    start = 1;
    end = v[0];
    step = end >= 1 ? 1 : -1;
  } else {
    start = v[0];
    end = v[1];
    step = end >= start ? 1 : -1;
    if (n == 3) {
      if (v[2] == 0) {
        SetErrAt(p, "Step size zero");
        return 0;
      }
      step = start > end ? -std::fabs(v[2]) : std::fabs(v[2]);
    }
  }
  double count = std::fabs((end - start) / step) + 1e-10;
  if (!(count < 100001)) {  // more than 100,000; also infinite or undefined
    SetErrAt(p, "Too many steps");
    return 0;
  }
  int k = (int)count;
  if (times)
    for (int i = 0; i <= k; i++) times->push_back(start + i * step);
  return 1;
}
