#pragma once
// The layout of the model's C matrix that the sampling engines (methods 1
// and 7 to 9) rely on, checked before such an engine starts. The matrix has
// nBaseEta + nExtraEta rows (the random effects', then one per extra
// column) and nTheta columns; the regression on the random effects
// estimates the first nTheta - nExtraEta columns, and the last nExtraEta
// are the extra ones, the thetas no random effect carries, each with a 1 in
// a row of its own after the random effects' rows
// (include/ModelAPI/Variables.h). A model that breaks it would have the
// regression estimate an extra column it cannot see (its normal equations
// singular) and leave a random effect's typical value among the extra
// columns unmoved, in silence.
#include <functional>
#include <string>

struct CMatrixLayoutFault {
  enum Rule {
    None,
    ExtraAmongRegression,  // an extra column among the regression's columns
    RegressionAmongExtra,  // a column without an extra row among the last ones
  };
  Rule rule = None;
  int column = -1;  // from 0
};

// The first column that breaks the layout in any subject's matrix;
// fill(s, matrix) fills subject s's (from 0 to nSubj - 1), zeroed before.
CMatrixLayoutFault FindCMatrixLayoutFault(int nBaseEta, int nExtraEta, int nTheta, int nSubj,
                                          const std::function<void(int, double*)>& fill);

// The refusal's text: the engine, the column and its theta, and the rule.
std::string CMatrixLayoutMessage(const char* engine, const CMatrixLayoutFault& fault,
                                 const std::string& theta, int nExtraEta, int nTheta);

// Checks the model's matrix over the nSubj subjects of the fit through the
// bridge, for a model the sampling engines can use (CanUseSAEM), and
// refuses one that breaks the layout with a model exception that names the
// theta and the rule. engine: "ZUDOD" or "SAEM".
void RefuseMisorderedCMatrix(const char* engine, int nSubj);
