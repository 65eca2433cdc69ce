// The units of the mapped data columns become the units of the model
// variables, once each: a variable keeps the first unit it is given.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/JobSequence.h"
#include "driver/Tarvex.h"

namespace {

// The model variable and data column of a unit-bearing mapping; false for
// the other kinds.
bool UnitBearing(const CColumnMapping& m, std::string& name, int& col) {
  switch (m.GetType()) {
    case CMT_Time:
      name = "t";
      col = static_cast<const CColumnMappingTime&>(m).iCol;
      return true;
    case CMT_Covariate: {
      const auto& c = static_cast<const CColumnMappingCovariate&>(m);
      name = c.sCovName;
      col = c.iCol;
      return true;
    }
    case CMT_Observation: {
      const auto& o = static_cast<const CColumnMappingObservation&>(m);
      name = o.sObsName;
      col = o.iCol;
      return true;
    }
    case CMT_Dosepoint1:
    case CMT_Dosepoint2: {
      const auto& d = static_cast<const CColumnMappingDosepoint&>(m);
      name = d.sDoseName;
      col = d.iAmountCol;
      return true;
    }
    default:
      return false;
  }
}

// A copy of a unit text that stays where it is for the rest of the process
// (a deque never moves its elements), owned here rather than left to leak.
const char* KeptUnit(const std::string& unit) {
  static std::deque<std::string> kept;
  kept.push_back(unit);
  return kept.back().c_str();
}

}  // namespace

void CollectVariableUnits(const CTarvex& state) {
  std::vector<std::string> names;
  std::vector<std::string> units;
  for (const CReadData* rd : {&state.rd1, &state.rd2, &state.rd4}) {
    for (const std::shared_ptr<CColumnMapping>& mapping : rd->colmaps) {
      std::string name;
      int col = -1;
      if (!mapping || !UnitBearing(*mapping, name, col)) continue;
      if (col < 0 || col >= static_cast<int>(rd->colUnits.size())) continue;
      const std::string& unit = rd->colUnits[col];
      if (unit.empty()) continue;
      bool known = false;
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) known = true;
      if (known) continue;  // the first unit given stays
      names.push_back(name);
      units.push_back(unit);
      // The model keeps the pointer (of a variable it has; it ignores the
      // others): hand it a copy that lives as long as the process.
      SetVarUnits(name.c_str(), KeptUnit(unit));
    }
  }
}
