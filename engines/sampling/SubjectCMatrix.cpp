// The C matrix of one subject through the bridge, and the checks that keep
// the model's fill and the callers' coefficient tables within their storage.
#include "engines/sampling/SubjectCMatrix.h"

#include <cstdio>
#include <string>

#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/MStepRoutines.h"
#include "ode/FortranFormat.h"

namespace {

// One matrix at a time: grown to the largest C matrix, then reused.
std::vector<double> storage;

[[noreturn]] void Refuse(const std::string& text) {
  using fortfmt::Record;
  if (myid == 0) {
    {
      // The inner block ends the log object's life before the message goes to standard output.
      EngineLog log(false, true);
      log.Record(Record().Text(text));
    }
    std::fflush(stdout);
    Record().Text(text).Write(stdout);
    std::fflush(stdout);
  }
  // Outside the test on myid, so that every process leaves here and not only the one that wrote
  // the message.
  throwmodelexception_();
}

std::string Sizes(int a, int b, int c) {
  return std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c);
}

}  // namespace

void checkmureferencing(const char* routine, int nbaseeta, int nextraeta, int nbasetheta,
                        const int* muetamap) {
  const GlobalVariables& g = global_variables;
  int mb = 0, me = 0, mc = 0;
  getsaemcmatrixsize_(&mb, &me, &mc);
  // The model fills the matrix through a bare pointer with no sizes passed, so a disagreement here
  // could make it write past the storage or lay out its columns differently.
  if (mb != nbaseeta || me != nextraeta || mc != nbasetheta)
    Refuse(std::string(routine) + ": C matrix sizes " + Sizes(nbaseeta, nextraeta, nbasetheta) +
           " differ from the model's " + Sizes(mb, me, mc));
  if (g.ntheta > SAMPLING_COEFFICIENT_TABLE || nbasetheta > SAMPLING_COEFFICIENT_TABLE)
    Refuse(std::string(routine) + ": the model has " + std::to_string(g.ntheta) +
           " thetas and " + std::to_string(nbasetheta) +
           " C matrix columns; the sampling engines hold at most " +
           std::to_string(SAMPLING_COEFFICIENT_TABLE) + " coefficients");
  const int rows = nbaseeta + nextraeta;
  // With 3 rows and 2 random effects the limit is 2; with 1 row and 2 random effects it is 1. An
  // entry of 0 passes as well.
  const int limit = rows < g.leneta ? rows : g.leneta;
  for (int k = 0; k < g.leneta; ++k)
    if (muetamap[k] < 0 || muetamap[k] > limit)
      Refuse(std::string(routine) + ": random effect " + std::to_string(k + 1) +
             " is mapped to C row " + std::to_string(muetamap[k]) + ", not one of 0.." +
             std::to_string(limit));
}

// Every object refers to the same storage, so a later one overwrites an earlier one's values, and
// growing the vector can invalidate pointers taken from Data().
SubjectCMatrix::SubjectCMatrix(int nbaseeta, int nextraeta, int nbasetheta)
    : rows_(nbaseeta + nextraeta), columns_(nbasetheta), values_(storage) {
  // Negative counts become 0 before the product, since a cast to an unsigned type would turn them
  // into huge sizes. For 3 rows and 2 columns n is 6 and the vector holds at least 7 values.
  const std::size_t n = static_cast<std::size_t>(rows_ > 0 ? rows_ : 0) *
                        static_cast<std::size_t>(columns_ > 0 ? columns_ : 0);
  if (values_.size() < n + 1) values_.resize(n + 1);
}

void SubjectCMatrix::Fill(int isub) {
  const std::size_t n = static_cast<std::size_t>(rows_) * columns_;
  // An element the model leaves unset then reads 0 instead of the previous subject's value.
  for (std::size_t k = 0; k < n; ++k) values_[k] = 0.0;
  // The bridge counts subjects from 0: isub 1 is passed as 0.
  int index = isub - 1;
  getsaemcmatrix_(&index, values_.data());
}
