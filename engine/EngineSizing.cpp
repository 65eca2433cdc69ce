// The sizing call: records the run's counts, builds the name tables and the
// per-subject observation index, learns the packed length from the model,
// creates every engine array, takes the sampling settings from the run state
// and reads the engine flag files.
#include <climits>
#include <cstdio>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSettings.h"
#include "engine/EngineSizing.h"
#include "engine/EngineStartFiles.h"
#include "engine/GlobalVariables.h"

namespace {

const char* const NO_RANEF_LINES[] = {
    "Current engine is not applicable without random effects.",
    "Naive Pooled engine is recommended.",
};

void ReportNoRandomEffects() {
  if (FILE* log = std::fopen(EngineLogPath(true).c_str(), "w")) {
    for (const char* line : NO_RANEF_LINES) std::fprintf(log, "%s\n", line);
    std::fclose(log);
  }
  for (const char* line : NO_RANEF_LINES) std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
}

// The length of the model's packed parameter vector. The model packs scratch
// values into a vector that has room for every theta and every element of
// omega's lower triangle (and never less than 401 doubles), so no model can
// write past it.
int PackedLength() {
  GlobalVariables& g = global_variables;
  const long long ne = g.leneta > 0 ? g.leneta : 0;
  const long long nt = g.ntheta > 0 ? g.ntheta : 0;
  long long room = nt + ne * (ne + 1) / 2 + 1;
  if (room < 401) room = 401;
  std::vector<double> theta((std::size_t)(nt > 0 ? nt : 1), 0.0);
  std::vector<double> omega((std::size_t)(ne > 0 ? ne * ne : 1), 0.0);
  std::vector<double> pack((std::size_t)room, 0.0);
  int ld = g.leneta;
  int npack = 0;
  packparameters1_(theta.data(), omega.data(), &g.sigmalchol, pack.data(), &ld, &npack);
  return npack;
}

void NameTables(int nf) {
  GlobalVariables& g = global_variables;
  // Random effects, in model order.
  CreateBlankTexts(g.randomeffectnames, "randomeffectnames", g.leneta);
  for (int i = 1; i <= g.leneta; ++i) {
    int i0 = i - 1;
    getranef5name_(&i0, g.randomeffectnames(i).data(), ENGINE_TEXT_LENGTH);
  }
  // Thetas: the names of the estimated fixed effects and residual-error
  // parameters, in model order; frozen ones have no entry.
  const int n = nf > 0 ? nf : 0;
  std::vector<EngineText> names((std::size_t)n);
  // The model writes one map entry per fixed effect and residual-error
  // parameter it has, whatever count the caller passed.
  const int modelCount = getnfixef_() + getnerror_();
  std::vector<int> map((std::size_t)(n > modelCount ? n : modelCount) + 1, -1);
  for (int i = 0; i < n; ++i) {
    BlankText(names[(std::size_t)i]);
    int i0 = i;
    getfixefname_(&i0, names[(std::size_t)i].data(), ENGINE_TEXT_LENGTH);
  }
  int count = 0;
  getfixeferrtothetamap_(map.data(), &count);
  CreateBlankTexts(g.fixedeffectnames, "fixedeffectnames", g.ntheta);
  int k = 0;
  for (int i = 0; i < n && k < g.ntheta; ++i) {
    if (map[(std::size_t)i] >= 0) g.fixedeffectnames(++k) = names[(std::size_t)i];
  }
  // Residual-error names of the observed variables, for the standard errors.
  StandardErrorVariables& s = standarderrorvariables;
  s.stddevnum = getobscount_();
  CreateBlankTexts(s.stddevnames, "stddevnames", s.stddevnum);
  s.stddevobsnum.create("stddevobsnum", s.stddevnum);
  for (int i = 1; i <= s.stddevnum; ++i) {
    int i0 = i - 1;
    getobsstdevname_(&i0, s.stddevnames(i).data(), ENGINE_TEXT_LENGTH);
    s.stddevobsnum(i) = getobsvaluecount_(&i0);
  }
}

void ObservationIndex() {
  GlobalVariables& g = global_variables;
  g.newsub.create("newsub", (long long)(g.nsub > 0 ? g.nsub : 0) + 1);
  g.newsub(1) = 1;
  g.nobstotal = 0;
  g.nobsmax = 0;
  for (int i = 1; i <= g.nsub; ++i) {
    int isub = i, n = 0;
    getnobs1_(&isub, &n);
    g.newsub(i + 1) = g.newsub(i) + n;
    const int count = g.newsub(i + 1) - g.newsub(i);
    g.nobstotal += count;
    if (count > g.nobsmax) g.nobsmax = count;
    g.nobs = count;
  }
  g.totalobsnumber = g.nobstotal;
  g.ncensored.create("ncensored", g.nsub > 0 ? g.nsub : 0);
  g.ncensoredtotal = 0;
  for (int i = 1; i <= g.nsub; ++i) {
    int isub = i;
    getncensored1_(&isub, &g.ncensored(i));
    g.ncensoredtotal += g.ncensored(i);
  }
}

void SamplingSettings(int imeth) {
  GlobalVariables& g = global_variables;
  g.nsampset = getisample_();
  g.npresample = getpresample_();
  if (g.npresample <= 0) g.npresample = 1;
  g.ngetmapnp = getmapnp_();
  g.nchain = getsirsamp_();
  if (imeth == 7) {
    g.nsampset = 999;
    g.izudod = 0;
  } else {
    g.izudod = imeth == 1 ? 1 : 0;
  }
  g.itestui = getrunfromui_();
  g.irunall = getpemrunall_();
  if (imeth == 1) {
    g.impmapflag = getmapassist_();
    g.iflagmcpem = getmcpem_();
    g.accratio = getaccratio_();
    g.impsampdof = getimpsampdof_();
    g.nqrburn = getburnin_();
    g.ifreezeomegaburn = nonomegaburn_();
    g.iflagscramble = getscramble_();
    if (g.itestui == 0) {
      g.nsampset = 300;
      getzudodflags();
    }
  }
  // The quasi-random samples come in groups of six.
  if (g.nsampset % 6 != 0) g.nsampset = (g.nsampset / 6) * 6 + 6;
  if (g.itestui == 0) {
    g.npresample = 1;
    readflags0();
    if (g.npresample == 1) g.ipresample = 0;
  }
}

}  // namespace

void getworkingstoragesizes(int* imeth, int* nfe, int* nre, int* ns, int* no, int* iwork,
                            int* lstderr) {
  GlobalVariables& g = global_variables;
  g.nsub = *ns;
  g.nobs = *no;
  g.imethod = *imeth;
  g.ntheta = getntheta_();
  g.leneta = *nre;

  NameTables(*nfe);
  ObservationIndex();

  if (*imeth != 6 && g.leneta == 0) ReportNoRandomEffects();

  g.npackglobal = PackedLength();
  g.hessiandimension = g.npackglobal > g.leneta ? g.npackglobal : g.leneta;

  allocateglobalarrays(&g.hessiandimension, &g.leneta, &g.ntheta, &g.nsub);

  const long long np = g.npackglobal > 0 ? g.npackglobal : 0;
  if (3 * np * np > INT_MAX) EngineArrayOutOfMemory("stderrtable");
  *lstderr = (int)(3 * np * np);

  SamplingSettings(*imeth);

  const long long rows = *imeth == 6 ? *nfe : g.leneta;
  g.modeljacob.create("modeljacob", rows, g.totalobsnumber);
  *iwork = 1000;
}
