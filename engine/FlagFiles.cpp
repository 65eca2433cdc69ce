// The two optional engine flag files, read by the sizing call when the run
// was not started from the front end. They overwrite settings directly and
// never raise a set flag; a value that ends the reading is noted for the
// driver's warning (flagfilestops), and so is a record read past an empty
// line or with text after its values (flagfilenotes). A value that the run
// cannot take (a sample count of 0, a count beyond the option's limit) ends
// the run here, before anything else of it is done.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "driver/OptionValues.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/EngineSettings.h"
#include "engine/EngineStartFiles.h"
#include "engine/FlagFileReader.h"
#include "engine/GlobalVariables.h"

namespace {

using Kind = FlagFileReader::Kind;
using Value = FlagFileReader::Value;

std::vector<FlagFileSetting> stored;
std::vector<FlagFileStop> stops;
std::vector<FlagFileNote> notes;

// A new reading of a file: what its last reading stored is forgotten.
template <class T>
void ForgetIn(std::vector<T>& v, const char* file) {
  v.erase(std::remove_if(v.begin(), v.end(), [&](const T& s) { return s.file == file; }),
          v.end());
}
void Forget(const char* file) {
  ForgetIn(stored, file);
  ForgetIn(stops, file);
  ForgetIn(notes, file);
}

// The values a record's setting can take: those of the option that sets it
// (a value the command line refuses does not come in through a file: a
// sample count of 0, a count of passes beyond the option's limit), and
// values the file gives a meaning of its own (`also`, with what they are read
// as). A setting that nothing acts on (only reported, or replaced at engine
// start whatever it holds) takes any whole number.
struct Rule {
  const char* option;  // null: no option sets the setting
  NumberRule values;
  NumberRule also = NumberRule::Whole(1, 0);  // none
  const char* alsoMeans = nullptr;
};

const double kAll = NumberRule::kNone;
const NumberRule kSwitch = NumberRule::Whole(0, 1);
const NumberRule kTolerance = NumberRule::Real(0, kAll, true);

[[noreturn]] void Refuse(const std::string& file, int record, const char* setting,
                         const Rule& rule, const Value& v) {
  std::string also = rule.alsoMeans ? std::string(" (") + rule.alsoMeans + ")" : "";
  std::string option = rule.option ? std::string(", which ") + rule.option + " sets" : "";
  // Every process of a job reads the same file and ends alike: the first
  // one says why.
  if (!IsFirstProcess()) AwaitEndOfFirstProcess();
  std::fflush(stdout);
  std::fprintf(stderr,
               "Error: engine flag file '%s', line %d: record %d (%s%s) expects %s%s, got "
               "'%s'\n",
               file.c_str(), v.line, record, setting, option.c_str(),
               rule.values.DescribeFor(v.r).c_str(), also.c_str(), VisibleText(v.text).c_str());
  TarvexErrorExit();
}

// One flag file's records in turn, each value stored noted with its record.
// A record that cannot be read ends the reading: the readers return false,
// and a value that stopped it is noted with its line.
class Records {
 public:
  Records(FlagFileReader& in, const char* file) : m_in(in), m_file(file) {}
  bool Next(const std::vector<Kind>& kinds, const char* setting) {
    ++m_record;
    if (m_in.read(kinds, m_values)) {
      Note(setting);
      return true;
    }
    if (!m_in.badValue().empty())
      stops.push_back({m_file, m_in.line(), m_record, setting, m_in.badValue(),
                       m_in.badKind() == Kind::Integer});
    return false;
  }
  const Value& operator[](std::size_t k) const { return m_values[k]; }
  // A record of one value into its setting.
  bool Int(int& target, const char* setting, const Rule& rule) {
    if (!Next({Kind::Integer}, setting)) return false;
    Store(m_values[0], target, setting, rule);
    return true;
  }
  bool Real(double& target, const char* setting, const Rule& rule) {
    if (!Next({Kind::Real}, setting)) return false;
    Store(m_values[0], target, setting, rule);
    return true;
  }
  // Stores a value that the record gave; a value left out by "/" keeps the
  // setting as it was. A value the rule refuses ends the run.
  void Store(const Value& v, int& target, const char* setting, const Rule& rule) {
    if (v.given) Stored(setting, target = (int)Checked(v, setting, rule), v.line);
  }
  void Store(const Value& v, double& target, const char* setting, const Rule& rule) {
    if (v.given) Stored(setting, target = Checked(v, setting, rule), v.line);
  }
  double Checked(const Value& v, const char* setting, const Rule& rule) {
    if (!rule.values.AcceptsValue(v.r) && !rule.also.AcceptsValue(v.r))
      Refuse(m_file, m_record, setting, rule, v);
    return v.r;
  }
  void Stored(const char* setting, double value, int line) {
    stored.push_back({m_file, m_record, setting, value, line});
  }

 private:
  // A record read past an empty line, or with text after its values.
  void Note(const char* setting) {
    if (m_in.emptyLine() == 0 && m_in.textAfter().empty()) return;
    const Value* first = nullptr;
    for (const Value& v : m_values)
      if (v.given && !first) first = &v;
    notes.push_back({m_file, m_record, setting, first ? first->line : m_in.line(),
                     m_in.line(), m_in.emptyLine(), m_in.textAfter()});
  }

  FlagFileReader& m_in;
  std::string m_file;
  int m_record = 0;
  std::vector<Value> m_values;
};

void ReadEngineFlags(FlagFileReader& in) {
  GlobalVariables& g = global_variables;
  const std::vector<Kind> two{Kind::Integer, Kind::Integer};
  // Only reported (iflagrestart), or replaced at engine start.
  const Rule any{nullptr, NumberRule::Whole()};
  const Rule digits{"/xlandig", NumberRule::Whole(1, 15)};
  Records r(in, "tarvexflags.asc");

  if (!r.Int(g.iflagnp, "iflagnp", {"/xnp", NumberRule::Whole(0, kMaxNonparametricPasses)}) ||
      !r.Int(g.iflagrestart, "iflagrestart", any) ||
      !r.Int(g.norderagq, "norderagq",
             {"/xnorderagq", NumberRule::Whole(0, kMaxQuadratureOrder)}) ||
      !r.Int(g.iflagfocehess, "iflagfocehess", {"/xfocehess", kSwitch}) ||
      !r.Int(g.iflagstderr, "iflagstderr", {"/xstderr", NumberRule::Whole(0, 2)}) ||
      !r.Next(two, "methodblup and ndigitblup"))
    return;
  r.Store(r[0], g.methodblup, "methodblup", any);
  if (r[1].given) {
    const int n = (int)r.Checked(r[1], "ndigitblup",
                                 {"/xblndig", NumberRule::Whole(1, 15), NumberRule::Whole(-kAll, 0),
                                  "0 or less is read as 13"});
    r.Stored("ndigitblup", g.ndigitblup = n <= 0 ? 13 : n, r[1].line);
  }
  if (!r.Next(two, "methodlagl and ndigitlagl")) return;
  r.Store(r[0], g.methodlagl, "methodlagl", any);
  r.Store(r[1], g.ndigitlagl, "ndigitlagl", digits);
  if (!r.Real(g.tolmodlinz, "tolmodlinz", {"/xbltol", kTolerance}) ||
      !r.Int(g.iflagiexp, "iflagiexp", any) ||
      !r.Real(g.tolstderr, "tolstderr", {"/xlatol", kTolerance}) ||
      !r.Int(g.nrep_pcwres, "nrep_pcwres", {"/xpcwresnrep", NumberRule::Whole(0)}))
    return;
  g.ipresample = 0;
  if (!r.Int(g.npresample, "npresample", {"/xpresample", NumberRule::Whole(0, kMaxSamples)}))
    return;
  g.ipresample = g.npresample > 1 ? 1 : 0;
  r.Stored("ngetmapnp", g.ngetmapnp = 0, in.line());
  r.Int(g.ngetmapnp, "ngetmapnp", {"/xmapnp", NumberRule::Whole(0, kMaxMapNpPasses)});
}

void ReadZudodFlags(FlagFileReader& in) {
  GlobalVariables& g = global_variables;
  const NumberRule samples = NumberRule::Whole(0, kMaxSamples);
  // ZUDOD cannot integrate a subject over no sample; a count is rounded up
  // to a multiple of 6, which makes -5 to -1 six.
  const Rule sampleCount{"/xisample", NumberRule::Whole(1, kMaxSamples),
                         NumberRule::Whole(-5, -1), "-5 to -1 are read as 6"};
  const struct {
    const char* setting;
    int* target;  // null: accratio, a double
    Rule rule;
  } records[] = {
      {"nsampset", &g.nsampset, sampleCount},
      {"impsampdof", &g.impsampdof, {"/ximpsampdof", NumberRule::Whole(-3, 30)}},
      {"impmapflag", &g.impmapflag, {"/xmapassist", NumberRule::Whole(0)}},
      {"iflagmcpem", &g.iflagmcpem, {"/xmcpem", kSwitch}},
      // 3: both kinds of scrambling, which only this file can ask for.
      {"iflagscramble", &g.iflagscramble, {"/xscramble", NumberRule::Whole(0, 3)}},
      {"nchain", &g.nchain, {"/xsirsamp", samples}},
      {"accratio", nullptr, {"/xaccratio", NumberRule::Real(0, 1, true)}},
      {"irunall", &g.irunall, {"/xpemrunall", kSwitch}},
      {"nqrburn", &g.nqrburn, {"/xburnin", samples}},
      {"ifreezeomegaburn", &g.ifreezeomegaburn, {"/xnonomegaburn", kSwitch}},
      {"itestposter", &g.itestposter, {"/xstartfromsavedposteriors", kSwitch}},
  };
  Records r(in, "zudodflags.asc");
  for (const auto& record : records) {
    if (record.target) {
      if (!r.Int(*record.target, record.setting, record.rule)) return;
    } else {
      // A whole number in the file, stored as a double.
      if (!r.Next({Kind::Integer}, record.setting)) return;
      r.Store(r[0], g.accratio, record.setting, record.rule);
    }
  }
}

}  // namespace

const std::vector<FlagFileSetting>& flagfilesettings() { return stored; }
const FlagFileSetting* flagfilesetting(const std::string& setting) {
  const FlagFileSetting* last = nullptr;
  for (const FlagFileSetting& s : stored)
    if (s.setting == setting) last = &s;
  return last;
}
const std::vector<FlagFileStop>& flagfilestops() { return stops; }
const std::vector<FlagFileNote>& flagfilenotes() { return notes; }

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
