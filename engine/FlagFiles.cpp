// The two optional engine flag files, read by the sizing call when the run
// was not started from the front end. They overwrite settings directly and
// never raise a set flag; a value that ends the reading is noted for the
// driver's warning (flagfilestops).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/EngineStartFiles.h"
#include "engine/FlagFileReader.h"
#include "engine/GlobalVariables.h"

namespace {

using Kind = FlagFileReader::Kind;
using Value = FlagFileReader::Value;

std::vector<FlagFileSetting> stored;
std::vector<FlagFileStop> stops;

// A new reading of a file: what its last reading stored is forgotten.
void Forget(const char* file) {
  stored.erase(std::remove_if(stored.begin(), stored.end(),
                              [&](const FlagFileSetting& s) { return s.file == file; }),
               stored.end());
  stops.erase(std::remove_if(stops.begin(), stops.end(),
                             [&](const FlagFileStop& s) { return s.file == file; }),
              stops.end());
}

// One flag file's records in turn, each value stored noted with its record.
// A record that cannot be read ends the reading: the readers return false,
// and a value that stopped it is noted with its line.
class Records {
 public:
  Records(FlagFileReader& in, const char* file) : m_in(in), m_file(file) {}
  bool Next(const std::vector<Kind>& kinds, const char* setting) {
    ++m_record;
    if (m_in.read(kinds, m_values)) return true;
    if (!m_in.badValue().empty())
      stops.push_back({m_file, m_in.line(), m_record, setting, m_in.badValue(),
                       m_in.badKind() == Kind::Integer});
    return false;
  }
  const Value& operator[](std::size_t k) const { return m_values[k]; }
  // A record of one value into its setting.
  bool Int(int& target, const char* setting) {
    if (!Next({Kind::Integer}, setting)) return false;
    Store(m_values[0], target, setting);
    return true;
  }
  bool Real(double& target, const char* setting) {
    if (!Next({Kind::Real}, setting)) return false;
    Store(m_values[0], target, setting);
    return true;
  }
  // Stores a value that the record gave; a value left out by "/" keeps the
  // setting as it was.
  void Store(const Value& v, int& target, const char* setting) {
    if (v.given) Note(setting, target = (int)v.i);
  }
  void Store(const Value& v, double& target, const char* setting) {
    if (v.given) Note(setting, target = v.r);
  }
  void Note(const char* setting, double value) {
    stored.push_back({m_file, m_record, setting, value});
  }

 private:
  FlagFileReader& m_in;
  std::string m_file;
  int m_record = 0;
  std::vector<Value> m_values;
};

void ReadEngineFlags(FlagFileReader& in) {
  GlobalVariables& g = global_variables;
  const std::vector<Kind> two{Kind::Integer, Kind::Integer};
  Records r(in, "tarvexflags.asc");

  if (!r.Int(g.iflagnp, "iflagnp") || !r.Int(g.iflagrestart, "iflagrestart") ||
      !r.Int(g.norderagq, "norderagq") || !r.Int(g.iflagfocehess, "iflagfocehess") ||
      !r.Int(g.iflagstderr, "iflagstderr") || !r.Next(two, "methodblup and ndigitblup"))
    return;
  r.Store(r[0], g.methodblup, "methodblup");
  if (r[1].given) r.Note("ndigitblup", g.ndigitblup = r[1].i <= 0 ? 13 : (int)r[1].i);
  if (!r.Next(two, "methodlagl and ndigitlagl")) return;
  r.Store(r[0], g.methodlagl, "methodlagl");
  r.Store(r[1], g.ndigitlagl, "ndigitlagl");
  if (!r.Real(g.tolmodlinz, "tolmodlinz") || !r.Int(g.iflagiexp, "iflagiexp") ||
      !r.Real(g.tolstderr, "tolstderr") || !r.Int(g.nrep_pcwres, "nrep_pcwres"))
    return;
  g.ipresample = 0;
  if (!r.Int(g.npresample, "npresample")) return;
  g.ipresample = g.npresample > 1 ? 1 : 0;
  r.Note("ngetmapnp", g.ngetmapnp = 0);
  r.Int(g.ngetmapnp, "ngetmapnp");
}

void ReadZudodFlags(FlagFileReader& in) {
  GlobalVariables& g = global_variables;
  static const char* const names[] = {"nsampset",   "impsampdof", "impmapflag",
                                      "iflagmcpem", "iflagscramble", "nchain",
                                      "accratio",   "irunall",    "nqrburn",
                                      "ifreezeomegaburn", "itestposter"};
  int* const targets[] = {&g.nsampset,   &g.impsampdof, &g.impmapflag, &g.iflagmcpem,
                          &g.iflagscramble, &g.nchain, nullptr /* accratio */,
                          &g.irunall,    &g.nqrburn,    &g.ifreezeomegaburn,
                          &g.itestposter};
  Records r(in, "zudodflags.asc");
  for (int k = 0; k < 11; ++k) {
    if (targets[k]) {
      if (!r.Int(*targets[k], names[k])) return;
    } else {
      if (!r.Next({Kind::Integer}, names[k])) return;
      if (r[0].given) r.Note(names[k], g.accratio = (double)r[0].i);  // a whole number
    }
  }
}

}  // namespace

const std::vector<FlagFileSetting>& flagfilesettings() { return stored; }
const std::vector<FlagFileStop>& flagfilestops() { return stops; }

void readflags0() {
  Forget("tarvexflags.asc");
  // A missing file is created empty (and so reads nothing), once the run is
  // accepted; an existing one is only read, so a read-only file still counts.
  FILE* f = std::fopen("tarvexflags.asc", "r");
  if (!f) {
    MakeMissingFlagFile();
    return;
  }
  FlagFileReader in(f);
  ReadEngineFlags(in);
  std::fclose(f);
}

void getzudodflags() {
  Forget("zudodflags.asc");
  FILE* f = std::fopen("zudodflags.asc", "r");
  if (!f) return;
  FlagFileReader in(f);
  ReadZudodFlags(in);
  std::fclose(f);
}
