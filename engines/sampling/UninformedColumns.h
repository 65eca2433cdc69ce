#pragma once
// The regression columns that the data do not inform. The regression of the
// mu-referenced fixed effects solves its normal equations over the C
// columns. A column that is 0 for every subject with observations (the
// covariate it multiplies is 0 throughout: a study of one sex, a weight
// centred on the one value every subject has), or that is a combination of
// other columns (a covariate constant at another value copies its
// intercept's column; two covariates alike copy each other), leaves the
// normal matrix singular, and the coefficients along it are not determined
// by the data: solved as a whole, the normal equations give nothing at all.
// Such a column is held instead (its theta stays where it is) and the
// others are solved for, which is the optimum of the model the data
// identify; the end of the fit names the thetas held (JudgeEnd).
#include <vector>

// A column the regression held: its number (from 1) and the informed
// columns (from 1) whose combination it is, none when it is 0 throughout;
// and the thetas (from 1; 0 for none) of both, where lrtheta notes it.
struct UninformedColumn {
  int column = 0;
  std::vector<int> alongside;
  int theta = 0;
  std::vector<int> alongsidethetas;
};

// A column counts as informed when the part of it that the columns informed
// before it do not explain keeps more than this share of its own sum of
// squares (in the weighted design). Rounding leaves some 1e-15 of it in a
// copy; two covariates that differ, however alike, leave far more (a
// correlation of 0.999999 leaves 2e-6).
constexpr double kInformedShare = 1e-10;

// The columns of the nreg x nreg normal matrix a (column by column, leading
// dimension nreg) that are free (free[k] != 0: those whose thetas are not
// held by their bounds), split into the informed ones (from 0, in order) and
// the held ones: taken in column order, a column is informed unless it is 0
// or the informed columns before it explain it (kInformedShare), so of two
// alike the first is the one estimated.
void splitregressioncolumns(int nreg, const double* a, const std::vector<int>& free,
                            std::vector<int>& informed, std::vector<UninformedColumn>& held);

// The columns the last regression held, kept by lrtheta for the end of the
// fit with their thetas (columntheta(c - 1): the theta of column c, from 1);
// forgotten when a sampling engine starts. A held set other than the last
// one is noted in the engine log.
const std::vector<UninformedColumn>& regressionuninformed();
void noteregressionuninformed(std::vector<UninformedColumn> held,
                              const std::vector<int>& columntheta);
void forgetregressionuninformed();

// At the end of a sampling engine's fit, on every process alike: when the
// last regression held columns, their thetas are named, with what the data
// lack and the value each kept. A converged end becomes not converged
// (JudgeEnd); any other end keeps its code and gets the same words as a
// warning of its own.
void judgeuninformedthetas();
