// The two optional engine flag files, read by the sizing call when the run
// was not started from the front end. They overwrite settings directly and
// never raise a set flag; no message is printed for a problem in them.
#include <cstdio>

#include "engine/EngineSettings.h"
#include "engine/FlagFileReader.h"
#include "engine/GlobalVariables.h"

namespace {

using Kind = FlagFileReader::Kind;
using Value = FlagFileReader::Value;

// Stores a value that the record gave; a value left out by "/" keeps the
// setting as it was.
void Store(const Value& v, int& target) {
  if (v.given) target = (int)v.i;
}
void Store(const Value& v, double& target) {
  if (v.given) target = v.r;
}

void ReadEngineFlags(FlagFileReader& in) {
  GlobalVariables& g = global_variables;
  const std::vector<Kind> one{Kind::Integer};
  const std::vector<Kind> two{Kind::Integer, Kind::Integer};
  const std::vector<Kind> real{Kind::Real};
  std::vector<Value> v;

  if (!in.read(one, v)) return;
  Store(v[0], g.iflagnp);
  if (!in.read(one, v)) return;
  Store(v[0], g.iflagrestart);
  if (!in.read(one, v)) return;
  Store(v[0], g.norderagq);
  if (!in.read(one, v)) return;
  Store(v[0], g.iflagfocehess);
  if (!in.read(one, v)) return;
  Store(v[0], g.iflagstderr);
  if (!in.read(two, v)) return;
  Store(v[0], g.methodblup);
  if (v[1].given) g.ndigitblup = v[1].i <= 0 ? 13 : (int)v[1].i;
  if (!in.read(two, v)) return;
  Store(v[0], g.methodlagl);
  Store(v[1], g.ndigitlagl);
  if (!in.read(real, v)) return;
  Store(v[0], g.tolmodlinz);
  if (!in.read(one, v)) return;
  Store(v[0], g.iflagiexp);
  if (!in.read(real, v)) return;
  Store(v[0], g.tolstderr);
  if (!in.read(one, v)) return;
  Store(v[0], g.nrep_pcwres);
  g.ipresample = 0;
  if (!in.read(one, v)) return;
  Store(v[0], g.npresample);
  g.ipresample = g.npresample > 1 ? 1 : 0;
  g.ngetmapnp = 0;
  if (!in.read(one, v)) return;
  Store(v[0], g.ngetmapnp);
}

void ReadZudodFlags(FlagFileReader& in) {
  GlobalVariables& g = global_variables;
  int* const targets[] = {&g.nsampset,   &g.impsampdof, &g.impmapflag, &g.iflagmcpem,
                          &g.iflagscramble, &g.nchain, nullptr /* accratio */,
                          &g.irunall,    &g.nqrburn,    &g.ifreezeomegaburn,
                          &g.itestposter};
  const std::vector<Kind> one{Kind::Integer};
  std::vector<Value> v;
  for (int* target : targets) {
    if (!in.read(one, v)) return;
    if (target) {
      Store(v[0], *target);
    } else if (v[0].given) {
      g.accratio = (double)v[0].i;  // a whole number, converted
    }
  }
}

}  // namespace

void readflags0() {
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
  FILE* f = std::fopen("zudodflags.asc", "r");
  if (!f) return;
  FlagFileReader in(f);
  ReadZudodFlags(in);
  std::fclose(f);
}
