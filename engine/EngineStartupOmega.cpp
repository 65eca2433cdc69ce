// The omega structure, the packed starting vector, the parameter names and
// the record formats of the standard-error tables at the engine start-up.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineStartupSteps.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

void FillWhole(EngineArray<double>& a, double v) {
  for (long long k = 1; k <= a.size(); ++k) a(k) = v;
}

// The length written with "(I2)", or in as many columns as it needs when two
// are too few.
std::string TwoColumns(int v) {
  const std::string f = fortfmt::IntField(v, 2);
  return f.find('*') == std::string::npos ? f : std::to_string(v);
}

std::string WithoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

void StartupOmegaStructure() {
  const int n = g.leneta;
  int ld = n > 0 ? n : 1;
  int npack = 0;
  // The elements the packed vector carries come back from a round trip of a
  // mask of ones as 1, the others as 0.
  FillWhole(g.omegamask, 1.0);
  packparameters1_(g.theta.data(), g.omegamask.data(), &g.sigmalchol, g.xpls.data(), &ld,
                   &npack);
  FillWhole(g.omegamask, 0.0);
  unpackparameters1_(g.theta.data(), g.omegamask.data(), &g.sigmalchol, g.xpls.data(), &ld);
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= j; ++k) g.omegamask(k, j) = g.omegamask(j, k);
  FillWhole(g.omegafreeze, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      if (g.omegamask(i, j) != 0) {
        g.omegamask(i, j) = 1;
      } else if (g.omega(i, j) != 0) {
        // An element outside the model's omega structure keeps its value.
        g.omegamask(i, j) = -1;
        g.omegafreeze(i, j) = g.omega(i, j);
        fortfmt::Record().Text("omega frozen at").Int(i).Int(j).Real(g.omegafreeze(i, j))
            .Write(stdout);
      }
    }
  // The starting vector and its typical magnitudes.
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.xbestloglike.data(),
                   &ld, &npack);
  int ntypx = 0;
  typxparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol,
                   g.typxbestloglike.data(), &ld, &ntypx);
  g.npackglobal = npack;
}

void StartupParameterNames() {
  const int n = g.leneta;
  CreateBlankTexts(g.parametersnames, "parametersnames", g.ntheta + n * (n + 1) / 2);
  int k = 0;
  // The packed elements of the factor, in order: those of the structure
  // (mask 1); a frozen element (-1) is held, not packed.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      if (g.omegamask(i, j) != 1) continue;
      EngineText& name = g.parametersnames(g.ntheta + k + 1);
      if (i == j) {
        name = g.randomeffectnames(i);
      } else {
        const std::string joined = TrimmedText(g.randomeffectnames(j)) +
                                   std::string(g.randomeffectnames(i).data(), ENGINE_TEXT_LENGTH);
        SetText(name, joined.substr(0, ENGINE_TEXT_LENGTH).c_str());
      }
      ++k;
    }
  for (int i = 1; i <= g.ntheta; ++i) g.parametersnames(i) = g.fixedeffectnames(i);
}

void StartupStdErrFormats() {
  int longest = 0;
  for (long long i = 1; i <= g.parametersnames.size(); ++i)
    longest = std::max(longest, (int)TrimmedText(g.parametersnames(i)).size());
  const std::string w = WithoutTrailingBlanks("A" + TwoColumns(longest));
  const std::string gap =
      longest > 7 ? WithoutTrailingBlanks(TwoColumns(longest - 5)) + "x,A5," : "2x,A5,";
  SetText(g.stderrheadingformat, ("(A15, " + gap + " 7x,A9,   9x,A7,   5x,A11)").c_str());
  SetText(g.stderrtextformat, ("(i8,7x, " + w + ", 4e16.6,  4e16.6,  4e16.6)").c_str());
  SetText(zudodlocalvariables.stderrzudodheadingformat,
          ("(4x,A1,4x, " + gap + " 7x,A9,   9x,A7,   5x,A11)").c_str());
  SetText(zudodlocalvariables.stderrzudodtextformat,
          ("(i5,4x, " + w + ", 3f16.8,  3f16.8,  3f16.8)").c_str());
}
