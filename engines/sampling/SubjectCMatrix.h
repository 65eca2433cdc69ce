#pragma once
// The C matrix of one subject as the model fills it through the bridge, for
// the regression of the mu-referenced fixed effects and the predicted means.
#include <vector>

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
