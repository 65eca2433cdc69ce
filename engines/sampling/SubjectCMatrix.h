#pragma once
// The C matrix of one subject as the model fills it through the bridge, for
// the regression of the mu-referenced fixed effects and the predicted means.
#include <vector>

// Why the sampling engines refuse a model whose CanUseSAEM returns 0, and
// what to do instead: the end of their "Model not suitable for ... analysis"
// message.
constexpr const char kNoMuReferencedForm[] =
    "the model gives its fixed effects no mu-referenced form that the sampling engines can "
    "estimate (its CanUseSAEM returns 0; a covariate that enters a parameter nonlinearly is "
    "the usual cause, see docs/other-models.md, \"Covariates and the C matrix\"); fit it by "
    "another method, such as /m 5";

// Refuses (a message on the first process, in the engine log and on the
// standard output, then the engine's model exception on every process)
// sizes that differ from the model's C matrix, a model with more thetas or C
// columns than a coefficient table holds, and a muetamap entry outside
// 0..min(leneta, C rows). routine names the caller in the message.
void checkmureferencing(const char* routine, int nbaseeta, int nextraeta, int nbasetheta,
                        const int* muetamap);

class SubjectCMatrix {
 public:
  // Storage for the sizes given (checked by checkmureferencing first).
  SubjectCMatrix(int nbaseeta, int nextraeta, int nbasetheta);
  // Subject isub's matrix (isub from 1), zero-filled, then filled by the model.
  void Fill(int isub);
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  double* Data() { return values_.data(); }
  // Element (r, c), both from 1.
  double& operator()(int r, int c) { return values_[(r - 1) + (c - 1) * rows_]; }

 private:
  int rows_, columns_;
  std::vector<double>& values_;
};
