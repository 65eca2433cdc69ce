// "VIFParm.csv" and "VIFObs.csv": per subject and Gaussian observed
// variable, the information matrix of the fixed effects from the
// sensitivities of the prediction at the subject's observations, its inverse
// (one value per fixed effect and secondary parameter) and the leverage of
// each observation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ResultFile.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "output/MatrixInvert.h"
#include "output/OutputRoutines.h"
#include "output/TextReportParts.h"
#include "output/VarianceInflationState.h"

using text_report::SubjectIdText;

namespace {

// Measures, for each subject and Gaussian observed variable, how well that subject's observations
// determine the fixed effects, and writes the results to two files. The entry point at the end
// installs the callbacks; WriteSubjectVariable then runs the subject once at the estimates and
// twice per fixed effect, builds and inverts the information matrix and prints the rows. The runs
// share vfState, which is cleared before each, so the first run's variances are copied out before
// the others start.
std::string Quoted(const std::string& text) { return MaybeQuote(text); }

// The five id columns and the point count of a row.
std::string RowStart(int subject, int n) {
  std::string s = Quoted(SubjectIdText(subject, 0));
  for (int l = 1; l < 5; ++l) s += "," + Quoted(SubjectIdText(subject, l));
  return s + "," + std::to_string(n);
}

// The comma comes first so that a caller can put a bare "," in its place and leave an empty cell
// without shifting the later columns.
std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, ",%.15g", v);
  return buf;
}

// The buffer starts zeroed, so a getter that writes nothing yields an empty name. A name has to
// fit in 512 bytes with its terminator.
std::string NameOf(void (*get)(int*, char*), int i) {
  char name[512] = "";
  get(&i, name);
  return name;
}

// Runs the current subject; the recorded predictions go to out (n of them).
void RunPredictions(std::vector<double>& out, int n) {
  vfState.Clear();
  RUNSUBJ();
  // A shifted parameter can make the run record fewer predictions than the n of the first run; the
  // absent ones count as 0 and any surplus is ignored.
  for (int m = 0; m < n; ++m) out[(std::size_t)m] = m < vfState.count ? vfState.pred[(std::size_t)m] : 0.0;
}

// The inverse G of F (nf x nf); false when F is flagged.
bool InvertInformation(int nf, const std::vector<double>& f, std::vector<double>& g) {
  std::vector<double> l((std::size_t)nf * nf, 0.0);
  // The factor itself is not used again; the attempt only screens out a matrix that cannot be
  // factored.
  if (!ltcholCol(nf, f.data(), l.data())) return false;
  double det = 0;
  int singular = 0;
  MatrixInvert(nf, f.data(), g.data(), det, singular);
  if (singular) return false;
  for (int i = 0; i < nf; ++i)
    for (int j = 0; j < nf; ++j) {
      double s = 0;
      for (int k = 0; k < nf; ++k) s += f[(std::size_t)(i + k * nf)] * g[(std::size_t)(k + j * nf)];
      // Multiplies back and requires each element of F G to be within 1e-9 of the identity. The
      // negated comparison also rejects NaN.
      if (!(std::fabs(s - (i == j ? 1.0 : 0.0)) <= 1e-9)) return false;
    }
  return true;
}

struct VifFiles {
  ResultFile parm;
  ResultFile obs;
  double step = 0;  // relative step of the fixed effects
};

void WriteSubjectVariable(VifFiles& files, int subject, int nFixef) {
  double* fixef = args[0];
  setisub_(&subject);
  vfState.Clear();
  RUNSUBJ();
  const int n = vfState.count;
  if (n == 0) return;
  const std::vector<double> vf(vfState.vf.begin(), vfState.vf.begin() + n);
  std::vector<double> jac((std::size_t)nFixef * n, 0.0), low((std::size_t)n), high((std::size_t)n);
  for (int k = 0; k < nFixef; ++k) {
    const double x = fixef[k];
    // The floor of 1e-9 gives a parameter at zero a usable step. With x = 2 and a relative step of
    // 0.01, h is 0.02: the runs use 1.98 and 2.02, and the difference is divided by 0.04.
    const double h = std::max(1e-9, std::fabs(x) * files.step);
    fixef[k] = x - h;
    RunPredictions(low, n);
    fixef[k] = x + h;
    RunPredictions(high, n);
    // Put back from the saved copy, since adding and subtracting h could leave a rounding error in
    // the shared parameter vector.
    fixef[k] = x;
    for (int m = 0; m < n; ++m)
      jac[(std::size_t)(k + m * nFixef)] = (high[(std::size_t)m] - low[(std::size_t)m]) / (2 * h);
  }
  std::vector<double> f((std::size_t)nFixef * nFixef, 0.0), g(f.size(), 0.0);
  // Each observation adds the product of its two sensitivities divided by its variance, so precise
  // observations weigh more.
  for (int k = 0; k < nFixef; ++k)
    for (int l = 0; l < nFixef; ++l) {
      double s = 0;
      for (int m = 0; m < n; ++m)
        s += jac[(std::size_t)(k + m * nFixef)] * jac[(std::size_t)(l + m * nFixef)] / vf[(std::size_t)m];
      f[(std::size_t)(k + l * nFixef)] = s;
    }
  // Fewer observations than fixed effects cannot give a matrix of full rank, so no inverse is
  // tried. The rows are still printed, with an empty VIF cell.
  const bool good = n >= nFixef && InvertInformation(nFixef, f, g);

  const std::string start = RowStart(subject, n);
  const std::string names = "," + Quoted(vfState.predVarName) + "," + Quoted(vfState.obsName);
  auto quadratic = [&](const double* v) {
    double s = 0;
    for (int a = 0; a < nFixef; ++a)
      for (int b = 0; b < nFixef; ++b) s += v[a] * g[(std::size_t)(a + b * nFixef)] * v[b];
    return s;
  };
  for (int k = 0; k < nFixef; ++k)
    std::fprintf(files.parm.fp(), "%s%s%s,%s\n", start.c_str(),
                 good ? Number(g[(std::size_t)(k + k * nFixef)]).c_str() : ",", names.c_str(),
                 Quoted(NameOf(GetFixefName, k)).c_str());
  const int nSec = GetNSecondary();
  if (nSec > 0) {
    std::vector<double> d((std::size_t)nFixef * nSec, 0.0), ds((std::size_t)nFixef);
    tarvex.GetDSecDFix(nFixef, nSec, fixef, d.data());
    for (int s = 0; s < nSec; ++s) {
      // Gathers one secondary parameter's derivatives, which lie nSec apart in d, into the
      // contiguous vector that quadratic needs.
      for (int i = 0; i < nFixef; ++i) ds[(std::size_t)i] = d[(std::size_t)(i * nSec + s)];
      std::fprintf(files.parm.fp(), "%s%s%s,%s\n", start.c_str(),
                   good ? Number(quadratic(ds.data())).c_str() : ",", names.c_str(),
                   Quoted(NameOf(GetSecondaryName, s)).c_str());
    }
  }
  for (int m = 0; m < n; ++m) {
    // The leverage of one observation. With one fixed effect, sensitivities 1 and 2 and unit
    // variances, F is 5 and G is 0.2, giving 0.2 and 0.8; when the inverse is good, the leverages
    // add up to the number of fixed effects.
    const double value = quadratic(&jac[(std::size_t)m * nFixef]) / vf[(std::size_t)m];
    std::fprintf(files.obs.fp(), "%s%s%s%s\n", start.c_str(), Number(vfState.time[(std::size_t)m]).c_str(),
                 good ? Number(value).c_str() : ",", names.c_str());
  }
  files.parm.Check();
  files.obs.Check();
}

}  // namespace

void CTarvex::OutputVarianceInflationFactors(int nFixef, int /*nRanef5*/, int nError) const {
  if (nError != 1) return;
  VifFiles files;
  files.parm.Open("VIFParm.csv", ResultFile::Staged);
  files.obs.Open("VIFObs.csv", ResultFile::Staged);
  files.step = dParDerDelta;
  vfState.Clear();
  std::fputs("id1,id2,id3,id4,id5,nObs,VIF,PredName,ObsName,Parameter\n", files.parm.fp());
  std::fputs("id1,id2,id3,id4,id5,nObs,IVAR,VIF,PredName,ObsName\n", files.obs.fp());
  files.parm.Flush();
  files.obs.Flush();
  SetCallbacks(&cbVF);
  int nGauss = 0;
  GetNumGaussianObs(&nGauss);
  for (int i = 0; i < nid5; ++i) {
    // Subject i's effects start after the fixed effects, the error term and i earlier rows: with 3
    // fixed effects and nEta5 = 2, subject 2 starts at 3 + 1 + 4 = 8.
    args[5] = args[0] + nFixef + nError + (long)i * nEta5;
    for (int j = 0; j < nGauss; ++j) {
      // Both names are set before the runs and read after several calls of vfState.Clear(), so
      // Clear has to leave them alone.
      vfState.obsName = NameOf(GetObsName, j);
      vfState.predVarName = NameOf(GetPredName, j);
      WriteSubjectVariable(files, i, nFixef);
    }
  }
  SetCallbacks(nullptr);
  // Both complete before either replaces its file.
  files.parm.Finish();
  files.obs.Finish();
  files.parm.Commit();
  files.obs.Commit();
}
