// A model's executable that starts its fit from the model's initial omega and
// residual standard deviations times factors given on its command line,
// or set to values given there, ahead of the usual words (the deviations
// both where the driver takes them for a Gaussian fit, GetInitialStdev, and
// among the error parameters it takes otherwise, GetFixefErrorInitial):
//   poor_start_run_<model> [--omega F] [--sigma F] [--omega-values "v ..."]
//                          [--sigma-values "v ..."] [TARVEX7 words...]
// (--omega-values: omega's lower triangle by rows, as the report prints it;
// --sigma-values: every residual standard deviation).
// The fixed effects are started where /fixef says, as usual. bench/
// poor_starts.sh runs it for its table of fits from poor starts. The model's
// two entry points for those starting values are wrapped at link time
// (-Wl,--wrap), so the engine and the driver run as in TARVEX7.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ModelAPI.h"
#include "driver/JobSequence.h"

extern "C" void __real_GetInitialOmega5(double* omat);
extern "C" void __real_GetInitialStdev(double* svec);
extern "C" void __real_GetFixefErrorInitial(double* fixef);

namespace {
double omegaFactor = 1, sigmaFactor = 1;
std::vector<double> omegaValues, sigmaValues;

std::vector<double> Numbers(const char* text) {
  std::vector<double> v;
  char* end = nullptr;
  for (double x = std::strtod(text, &end); end != text; x = std::strtod(text, &end)) {
    v.push_back(x);
    text = end;
  }
  return v;
}
}  // namespace

extern "C" void __wrap_GetInitialOmega5(double* omat) {
  __real_GetInitialOmega5(omat);
  const int n = GetNRanef5();
  for (int k = 0; k < n * n; ++k) omat[k] *= omegaFactor;
  if ((int)omegaValues.size() != n * (n + 1) / 2) return;
  for (int i = 0, k = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j, ++k) omat[i + j * n] = omat[j + i * n] = omegaValues[k];
}

extern "C" void __wrap_GetInitialStdev(double* svec) {
  __real_GetInitialStdev(svec);
  for (int k = 0; k < GetNSigma(); ++k) svec[k] *= sigmaFactor;
  if ((int)sigmaValues.size() != GetNSigma()) return;
  for (int k = 0; k < GetNSigma(); ++k) svec[k] = sigmaValues[k];
}

// The error parameters follow the fixed effects, in the order of the
// residual deviations.
extern "C" void __wrap_GetFixefErrorInitial(double* fixef) {
  __real_GetFixefErrorInitial(fixef);
  double* error = fixef + GetNFixef();
  for (int k = 0; k < GetNError(); ++k) error[k] *= sigmaFactor;
  if ((int)sigmaValues.size() != GetNError()) return;
  for (int k = 0; k < GetNError(); ++k) error[k] = sigmaValues[k];
}

int main(int argc, char** argv) {
  std::vector<char*> words{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--omega") == 0) {
      omegaFactor = std::atof(argv[++i]);
    } else if (i + 1 < argc && std::strcmp(argv[i], "--sigma") == 0) {
      sigmaFactor = std::atof(argv[++i]);
    } else if (i + 1 < argc && std::strcmp(argv[i], "--omega-values") == 0) {
      omegaValues = Numbers(argv[++i]);
    } else if (i + 1 < argc && std::strcmp(argv[i], "--sigma-values") == 0) {
      sigmaValues = Numbers(argv[++i]);
    } else {
      words.push_back(argv[i]);
    }
  }
  words.push_back(nullptr);
  return RunProcess(static_cast<int>(words.size()) - 1, words.data());
}
