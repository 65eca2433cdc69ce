// The two optional engine flag files, read by the sizing call when the run
// was not started from the front end. They overwrite settings directly and
// never raise a set flag; no message is printed for a problem in them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/FlagFileReader.h"
#include "engine/GlobalVariables.h"

namespace {

using Kind = FlagFileReader::Kind;
using Value = FlagFileReader::Value;

std::vector<FlagFileSetting> stored;

// A new reading of a file: what its last reading stored is forgotten.
void Forget(const char* file) {
  stored.erase(std::remove_if(stored.begin(), stored.end(),
                              [&](const FlagFileSetting& s) { return s.file == file; }),
               stored.end());
}

// One flag file's records in turn, each value stored noted with its record.
class Records {
 public:
  Records(FlagFileReader& in, const char* file) : m_in(in), m_file(file) {}
  bool Next(const std::vector<Kind>& kinds, std::vector<Value>& v) {
    ++m_record;
    return m_in.read(kinds, v);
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
};

void ReadEngineFlags(FlagFileReader& in) {
  GlobalVariables& g = global_variables;
  const std::vector<Kind> one{Kind::Integer};
  const std::vector<Kind> two{Kind::Integer, Kind::Integer};
  const std::vector<Kind> real{Kind::Real};
  std::vector<Value> v;
  Records r(in, "tarvexflags.asc");

  if (!r.Next(one, v)) return;
  r.Store(v[0], g.iflagnp, "iflagnp");
  if (!r.Next(one, v)) return;
  r.Store(v[0], g.iflagrestart, "iflagrestart");
  if (!r.Next(one, v)) return;
  r.Store(v[0], g.norderagq, "norderagq");
  if (!r.Next(one, v)) return;
  r.Store(v[0], g.iflagfocehess, "iflagfocehess");
  if (!r.Next(one, v)) return;
  r.Store(v[0], g.iflagstderr, "iflagstderr");
  if (!r.Next(two, v)) return;
  r.Store(v[0], g.methodblup, "methodblup");
  if (v[1].given) r.Note("ndigitblup", g.ndigitblup = v[1].i <= 0 ? 13 : (int)v[1].i);
  if (!r.Next(two, v)) return;
  r.Store(v[0], g.methodlagl, "methodlagl");
  r.Store(v[1], g.ndigitlagl, "ndigitlagl");
  if (!r.Next(real, v)) return;
  r.Store(v[0], g.tolmodlinz, "tolmodlinz");
  if (!r.Next(one, v)) return;
  r.Store(v[0], g.iflagiexp, "iflagiexp");
  if (!r.Next(real, v)) return;
  r.Store(v[0], g.tolstderr, "tolstderr");
  if (!r.Next(one, v)) return;
  r.Store(v[0], g.nrep_pcwres, "nrep_pcwres");
  g.ipresample = 0;
  if (!r.Next(one, v)) return;
  r.Store(v[0], g.npresample, "npresample");
  g.ipresample = g.npresample > 1 ? 1 : 0;
  r.Note("ngetmapnp", g.ngetmapnp = 0);
  if (!r.Next(one, v)) return;
  r.Store(v[0], g.ngetmapnp, "ngetmapnp");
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
  const std::vector<Kind> one{Kind::Integer};
  std::vector<Value> v;
  Records r(in, "zudodflags.asc");
  for (int k = 0; k < 11; ++k) {
    if (!r.Next(one, v)) return;
    if (targets[k]) {
      r.Store(v[0], *targets[k], names[k]);
    } else if (v[0].given) {
      r.Note(names[k], g.accratio = (double)v[0].i);  // a whole number, converted
    }
  }
}

}  // namespace

const std::vector<FlagFileSetting>& flagfilesettings() { return stored; }

void readflags0() {
  Forget("tarvexflags.asc");
  // A missing file is created empty (and so reads nothing); an existing one
  // is only read, so a read-only file still counts.
  FILE* f = std::fopen("tarvexflags.asc", "r");
  if (!f) {
    if (FILE* created = std::fopen("tarvexflags.asc", "a")) std::fclose(created);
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
