// The names a run's outputs read from the model, checked before anything is
// written: a name the model does not have would give a column, or DV cells,
// empty on every row, and the run would end with status 0 as if it had
// written what was asked.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "output/ModelVariableProbe.h"
#include "output/OutputRoutines.h"

namespace {

// One name an output reads: the name, where it is written ("the table
// 't.csv'", "/simvar") and what would be empty without it.
struct NameUse {
  std::string name;
  std::string where;
  std::string item;    // the item as the user wrote it
  std::string effect;  // "its column would be empty on every row"
  bool observedOK;     // an observed variable is read as such (simulated)
  bool mappedOK;       // a covariate the column definitions map: its data values
};

std::string TableFile(const std::string& kind, const std::string& file) {
  return "the " + kind + " '" + VisibleText(file) + "'";
}

// The bare and covr(...) names of one table, but "id" (no column) and
// "time" (the time column of a time-based model).
template <class Table>
void AddTableUses(const Table& t, const char* kind, bool simulation,
                  std::vector<NameUse>& uses) {
  const bool timeBased = TrulyTimeBased() != 0;
  auto skipped = [timeBased](const std::string& name) {
    return name == "id" || (timeBased && name == "time");
  };
  const std::string where = TableFile(kind, t.sFileName);
  const char* empty = "its column would be empty on every row";
  for (const std::string& name : t.varNames)
    if (!skipped(name)) uses.push_back({name, where, name, empty, simulation, false});
  // A covr() column shows the data's value on the rows of its covariate's
  // changes, also of a covariate the model does not read.
  for (const std::string& name : t.covrNames)
    if (!skipped(name))
      uses.push_back({name, where, "covr(" + name + ")", empty, false, true});
}

std::vector<NameUse> OutputNameUses(const CTarvex& run, OutputNamesOf which) {
  std::vector<NameUse> uses;
  for (const auto& m : run.rd1.colmaps) {
    if (!m) continue;
    if (which == OutputNamesOf::UserTables && m->GetType() == CMT_Table)
      AddTableUses(static_cast<const CColumnMappingTable&>(*m), "table", false, uses);
    if (which != OutputNamesOf::UserTables && m->GetType() == CMT_SimTbl)
      AddTableUses(static_cast<const CColumnMappingSimTbl&>(*m), "simulation table", true,
                   uses);
  }
  if (which != OutputNamesOf::SimulationMode) return uses;
  const bool timeBased = TrulyTimeBased() != 0;
  const std::string dat3 = "its DV cells in '" + VisibleText(run.sSimOutFile) + "' would be " +
                           (timeBased ? "empty" : "0") + " on every row";
  for (const std::string& name : saSimVarY)
    uses.push_back({name, "/simvar", name, dat3, false, false});
  if (!timeBased && !sSimVarX.empty() && !saSimVarY.empty())
    uses.push_back({sSimVarX, "/simvarx", sSimVarX,
                    "the grid values would be written into nothing", false, false});
  return uses;
}

// The name in other letter cases that a model is likely to use.
std::vector<std::string> CaseVariants(const std::string& name) {
  std::string lower = name, upper = name, capital = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  capital = lower;
  if (!capital.empty())
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
  std::vector<std::string> out;
  for (const std::string& v : {lower, upper, capital})
    if (v != name) out.push_back(v);
  return out;
}

std::string Problem(const NameUse& use, const std::set<std::string>& known) {
  ModelNameList covariates, dosePoints, observed;
  ModelNameCounts counts;
  std::vector<double> limits;
  CReadData::GetModelCovariatesCompartmentsAndObservations(covariates, counts, dosePoints,
                                                           counts, observed, limits, counts);
  // The model's spelling of a name that differs only in letter case.
  std::string spelling;
  for (const std::string& v : CaseVariants(use.name))
    if (known.count(v) && spelling.empty()) spelling = v;
  for (const ModelNameList* list : {&covariates, &dosePoints, &observed})
    for (const std::string& n : *list)
      if (spelling.empty() && n != use.name && strcasecmp(n.c_str(), use.name.c_str()) == 0)
        spelling = n;
  std::string hint;
  if (!spelling.empty()) {
    hint = " (names are case-sensitive: the model has " + spelling + ")";
  } else if (Member(use.name, observed) >= 0) {
    hint = " (" + use.name + " is an observed variable of the model, which has no value of " +
           "its own: " + (use.where[0] == '/'
                              ? "a simulation table's bare name " + use.name +
                                    " holds its simulated observations"
                              : "obs(" + use.name + ") holds its observed values") +
           ")";
  }
  return use.where + " lists " + use.item + ", which is no variable of the model, so " +
         use.effect + hint;
}

// The covariate names that the column definitions of the run's datasets map
// to data columns.
std::set<std::string> MappedCovariates(const CTarvex& run) {
  std::set<std::string> names;
  for (const CReadData* rd : {&run.rd1, &run.rd2, &run.rd4})
    for (const auto& m : rd->colmaps)
      if (const auto* c = MappingAs<CColumnMappingCovariate>(m.get())) names.insert(c->sCovName);
  return names;
}

// A use that needs no answer of the model.
bool KnownWithoutAsking(const NameUse& use, const std::set<std::string>& mapped) {
  return (use.observedOK && GetObservationNumber(use.name.c_str()) >= 0) ||
         (use.mappedOK && mapped.count(use.name) > 0);
}

}  // namespace

void RefuseUnknownOutputNames(const CTarvex& run, OutputNamesOf which) {
  const std::vector<NameUse> uses = OutputNameUses(run, which);
  const std::set<std::string> mapped = MappedCovariates(run);
  std::vector<std::string> asked;
  for (const NameUse& use : uses) {
    if (KnownWithoutAsking(use, mapped)) continue;
    asked.push_back(use.name);
    for (const std::string& v : CaseVariants(use.name)) asked.push_back(v);
  }
  if (asked.empty()) return;
  std::set<std::string> known;
  // No subject reached an event where the model could be asked: the names
  // are taken as they are.
  if (!AskModelVariables(asked, known)) return;
  for (const NameUse& use : uses) {
    if (KnownWithoutAsking(use, mapped) || known.count(use.name)) continue;
    std::fflush(stdout);
    // The names are the user's: a control character is shown as an escape.
    std::fprintf(stderr, "Error: %s\n", VisibleText(Problem(use, known)).c_str());
    TarvexErrorExit();
  }
}
