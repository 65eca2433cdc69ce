// The starting objective and the optional presampling of the random effects
// at the engine start-up.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/Random.h"
#include "engine/DataScales.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/EngineStartupSteps.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/SizingNote.h"
#include "engine/Sobol.h"
#include "engine/StopRequest.h"

using fortfmt::FixedField;
using fortfmt::IntField;
using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;

void Console(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

void ShowStartingVector() {
  Record().Write(stdout);
  Record().Text("initial packed param vector and typx vector").Write(stdout);
  Record().Text("        i        packed(i)        typx(i)").Write(stdout);
  for (int i = 1; i <= g.npackglobal; ++i)
    Console(IntField(i, 10) + FixedField(g.xbestloglike(i), 16, 6) +
            FixedField(g.typxbestloglike(i), 16, 6));
  Record().Write(stdout);
}

void ClearEtaTables(int ne, int ns, double* etatab) {
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0;
  for (long long k = 1; k <= g.etatablebest.size(); ++k) g.etatablebest(k) = 0;
  const long long n = (long long)(ne > 0 ? ne : 0) * (ns > 0 ? ns : 0);
  for (long long k = 0; k < n; ++k) etatab[k] = 0;
}

// The subjects whose own -LL is unusable at the starting thetas, as the
// bridge names them; empty when none is.
std::string UnusableSubjects() {
  char text[400];
  getunusablesubjects_(&g.ntheta, g.xbestloglike.data(), text, (int)sizeof text);
  std::string list(text, sizeof text);
  list.erase(list.find_last_not_of(' ') + 1);
  return list;
}

// Every process says why it stops; the first also logs it and names the
// subjects that cause it on the standard error stream (the log alone is
// easily missed).
[[noreturn]] void UnusableObjective() {
  const std::string line = Record().Text("Initial parameter values result in -LL = NaN").Str();
  Console(line);
  if (myid == 0) {
    const std::string subjects = UnusableSubjects();
    if (!subjects.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "Error: at the initial parameter values the -LL is not a finite "
                   "number for %s; check the doses and observations of the "
                   "subjects named.\n",
                   subjects.c_str());
      std::fflush(stderr);
    }
    EngineLog log(false, true);
    log.Record(Record().Text("Fatal error:"));
    log.Line(line);
    if (!subjects.empty())
      log.Record(Record().Text("-LL not finite for " + subjects));
  }
  Console(Record().Text("Restart from new values").Str());
  std::fflush(stdout);
  throwmodelexception_();
}

// The quasi-random points have at most kSobolMaxDimension coordinates: a
// model with more random effects cannot be presampled with them. Every
// process stops alike; the first says why.
[[noreturn]] void RefuseQuasiRandomPresampling() {
  if (myid == 0) {
    std::fprintf(stderr,
                 "Error: Presampling draws quasi-random points of at most %d dimensions, but "
                 "the model has %d random effects; run it without presampling.\n",
                 kSobolMaxDimension, g.leneta);
    std::fflush(stderr);
    EngineLog log(false, true);
    log.Record(Record().Text("Fatal error: presampling of").Int(g.leneta)
                   .Text(" random effects, more than the quasi-random points' dimensions").Int(kSobolMaxDimension));
  }
  throwmodelexception_();
}

// One quasi-random or uniform point of leneta coordinates into column k (at
// most kSobolMaxDimension of them when quasi-random).
void NextPoint(int k, std::vector<double>& points) {
  const int n = g.leneta;
  double* point = points.data() + (std::size_t)(k - 1) * n;
  double quasi[kSobolMaxDimension];
  if (g.iflagmcpem == 1) {
    int idum = 1;
    for (int d = 0; d < n; ++d) point[d] = dran3(idum);
  } else {
    gosobl(quasi);
    for (int d = 0; d < n; ++d) point[d] = quasi[d];
  }
}

void ShowDataScales() {
  Record().Text("data scales of the thetas and random effects").Write(stdout);
  for (int i = 1; i <= g.ntheta; ++i) Record().Text("theta").Int(i).Real(ThetaDataScale(i)).Write(stdout);
  for (int k = 1; k <= g.leneta; ++k)
    Record().Text("eta").Int(k).Real(RandomEffectDataScale(k)).Write(stdout);
  for (int i : ResidualErrorThetas())
    Record().Text("residual error theta").Int(i).Real(ResidualDataScale(i)).Write(stdout);
}

}  // namespace

double StartupObjective(int ne, int ns, double* etatab) {
  if (myid == 0) ShowStartingVector();
  ClearEtaTables(ne, ns, etatab);
  double f = 0;
  fcntheta1_(&g.ntheta, g.xbestloglike.data(), &f);
  // A stop request abandoned subjects of that pass: its value is no
  // objective, and the start-up ends.
  if (StartUpStopped()) return f;
  if (myid == 0) Record().Text("Initial fcntheta1 value").Real(f).Write(stdout);
  if (allowgaussianfit_() == 1) {
    initxtheta();
    g.nobstotal = g.newsub(g.nsub + 1) - 1;
    ScaleResidualFloor();
    if (myid == 0) {
      Record().Text("corresponding ELSobj with zeroed blups=").Real(elsnmobj(&f, &g.nobstotal))
          .Write(stdout);
      Record().Write(stdout);
    }
  }
  // Usable values lie strictly between -1e60 and 1e60 (NaN does not).
  if (!(f > -1e60 && f < 1e60)) UnusableObjective();
  MeasureDataScales();
  MeasureStartScales();
  if (StartUpStopped()) return f;
  if (myid == 0) ShowDataScales();
  std::fflush(stdout);
  return f;
}

void StartupPresample(std::vector<double>& points, std::vector<double>& work) {
  if (g.idengine == 4 || g.idengine == 6) return;
  if (getrunfromui_() == 1) g.ipresample = getpresample_() > 1 ? 1 : 0;
  // Without random effects there is nothing to presample.
  if (g.ipresample != 1 || g.leneta < 1) return;
  if (g.iflagmcpem != 1 && g.leneta > kSobolMaxDimension) RefuseQuasiRandomPresampling();
  bool flag[2];
  int dimen = g.leneta, atmost = 1000000000, taus = 0, max = 31, iflag = 0;
  double quasi[kSobolMaxDimension];
  // Monte-Carlo points of more dimensions than the sequence has come from
  // the uniform generator alone.
  if (g.leneta <= kSobolMaxDimension) {
    insobl(flag, &dimen, &atmost, &taus, quasi, &max, &iflag);
    for (int k = 0; k < 1024; ++k) gosobl(quasi);
  }
  {
    const SizingNote note("the presampled random-effect vectors", "npresample", g.npresample,
                          kPresampleSource);
    AssignSized(points, (long long)g.npresample * g.leneta, "presample points");
    AssignSized(work, (long long)points.size(), "presample work");
  }
  for (int k = 1; k <= g.npresample; ++k) NextPoint(k, points);
  // Every process computes the same records (the presampling is collective):
  // the first one alone writes them, to the file started afresh, so the
  // shared file holds each once.
  std::FILE* unit65 = myid == 0 ? std::fopen("fort.65", "w") : nullptr;
  for (int i = 1; i <= g.nsub; ++i) {
    if (g.newsub(i + 1) - g.newsub(i) <= 0) continue;
    int isub = i;
    double value = 0;
    fgpresampledir2(&isub, points.data(), work.data(), &value);
    Record r;
    r.Text("isub").Int(i);
    for (int d = 1; d <= g.leneta; ++d) r.Real(g.etatable(d, i));
    if (unit65) {
      const std::string line = r.Str() + "\n";
      std::fwrite(line.data(), 1, line.size(), unit65);
      std::fflush(unit65);
    }
  }
  if (unit65) std::fclose(unit65);
  EngineBarrier();
}
