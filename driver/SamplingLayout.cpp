/*
 * Finds out whether the model's extra columns all stand last in its C matrix.
 * FindCMatrixLayoutFault builds each subject's matrix through a callback and reports the first
 * misplaced column. RefuseMisorderedCMatrix turns such a fault into a model exception, while
 * cmatrixdescribessubjects_ runs the same check and only answers 1 or 0.
 */
#include "driver/SamplingLayout.h"

#include <algorithm>
#include <vector>

#include "ModelAPI.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"

namespace {

// Whether column c of the matrix has an entry in an extra row.
bool HasExtraRow(const std::vector<double>& m, int rows, int nBaseEta, int c) {
  // The matrix is stored column by column: with 3 rows of which 2 are base rows, the extra row of
  // column 1 is m[2 + 1 * 3], element 5.
  for (int r = nBaseEta; r < rows; ++r)
    if (m[r + static_cast<std::size_t>(c) * rows] != 0.0) return true;
  return false;
}

}  // namespace

CMatrixLayoutFault FindCMatrixLayoutFault(int nBaseEta, int nExtraEta, int nTheta, int nSubj,
                                          const std::function<void(int, double*)>& fill) {
  CMatrixLayoutFault fault;
  const int rows = nBaseEta + nExtraEta, nreg = nTheta - nExtraEta;
  // Sizes that allow no such layout, such as nTheta 1 with nExtraEta 2 (nreg -1), return with the
  // rule None before anything is allocated or filled.
  if (rows < 1 || nTheta < 1 || nExtraEta < 0 || nreg < 0) return fault;
  std::vector<char> extra(nTheta, 0);
  std::vector<double> m(static_cast<std::size_t>(rows) * nTheta);
  for (int s = 0; s < nSubj; ++s) {
    // One buffer serves all subjects, so an entry that fill does not write would otherwise keep
    // the value of the subject before.
    std::fill(m.begin(), m.end(), 0.0);
    fill(s, m.data());
    // The marks add up over the subjects: an entry in one subject's matrix is enough to make the
    // column an extra one.
    for (int c = 0; c < nTheta; ++c)
      if (HasExtraRow(m, rows, nBaseEta, c)) extra[c] = 1;
  }
  for (int c = 0; c < nTheta; ++c) {
    // With nTheta 5 and nExtraEta 2, nreg is 3, so columns 0 to 2 belong to the regression and 3
    // and 4 must be extra. An extra column at 1 stops the search there with ExtraAmongRegression.
    const bool last = c >= nreg;
    if (extra[c] && !last) fault.rule = CMatrixLayoutFault::ExtraAmongRegression;
    if (!extra[c] && last) fault.rule = CMatrixLayoutFault::RegressionAmongExtra;
    if (fault.rule != CMatrixLayoutFault::None) {
      fault.column = c;
      break;
    }
  }
  return fault;
}

std::string CMatrixLayoutMessage(const char* engine, const CMatrixLayoutFault& fault,
                                 const std::string& theta, int nExtraEta, int nTheta) {
  const bool one = nExtraEta == 1;
  const std::string extras = one ? "the last column, the model's one extra column"
                                 : "among the last " + std::to_string(nExtraEta) +
                                       " columns, the model's extra ones";
  // Columns count from 0 in the fault but from 1 in the text, so column 2 of 5 is shown as "column
  // 3 of 5".
  std::string text = std::string("Model not suitable for ") + engine + " analysis: " + theta +
                     ", column " + std::to_string(fault.column + 1) + " of " +
                     std::to_string(nTheta) + " in the model's C matrix, ";
  if (fault.rule == CMatrixLayoutFault::ExtraAmongRegression)
    text += "is an extra column (no random effect carries it: it has a row of its own after "
            "the random effects' rows) but " +
            (nExtraEta == 0 ? std::string("the model declares no extra column")
                            : "is not " + extras);
  else
    text += "is " + extras + ", but no extra column (it has no row of its own after the "
            "random effects' rows)";
  return text + ": the C matrix must hold the columns that the regression on the random "
                "effects estimates (their typical values and covariate effects) first and the "
                "extra columns last (include/ModelAPI/Variables.h); order its columns so "
                "(GetSaemThetaInfo, GetSaemCMatrix), or fit the model by another method, such as "
                "/m 5";
}

void RefuseMisorderedCMatrix(const char* engine, int nSubj) {
  if (canusesaem_() == 0) return;  // the engine refuses it with its own reason
  int nBaseEta = 0, nExtraEta = 0, nTheta = 0;
  GetSaemCMatrixSize(&nBaseEta, &nExtraEta, &nTheta);
  const CMatrixLayoutFault fault =
      FindCMatrixLayoutFault(nBaseEta, nExtraEta, nTheta, nSubj, [](int s, double* m) {
        getsaemcmatrix_(&s, m);
      });
  if (fault.rule == CMatrixLayoutFault::None) return;
  // The call below receives no length, so both arrays take the larger of the two theta counts. An
  // entry it leaves alone stays -1, which the range test before GetFixefName catches; the name is
  // then shown empty.
  std::vector<int> thetaOf(nTheta > GetNTheta() ? nTheta : GetNTheta(), -1), isLog(thetaOf.size());
  GetSaemThetaInfo(thetaOf.data(), isLog.data());
  char name[256] = "";
  int t = thetaOf[fault.column];
  if (t >= 0 && t < GetNTheta()) GetFixefName(&t, name);
  const std::string theta = "theta " + std::to_string(t) + " (" + name + ")";
  ThrowModelException(CMatrixLayoutMessage(engine, fault, theta, nExtraEta, nTheta));
}

int cmatrixdescribessubjects_(int* nSubj) {
  // Answered before any matrix is requested: a model that cannot use these engines, or one whose
  // covariates are flagged as varying, gives 0 whatever its layout.
  if (canusesaem_() == 0 || tarvex.bCMatrixCovariateVaries) return 0;
  int nBaseEta = 0, nExtraEta = 0, nTheta = 0;
  GetSaemCMatrixSize(&nBaseEta, &nExtraEta, &nTheta);
  const CMatrixLayoutFault fault =
      FindCMatrixLayoutFault(nBaseEta, nExtraEta, nTheta, *nSubj, [](int s, double* m) {
        getsaemcmatrix_(&s, m);
      });
  return fault.rule == CMatrixLayoutFault::None ? 1 : 0;
}
