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
//
// Methods 2 to 6 fit every theta by their own objective and run no
// regression: along such a column their objective is flat (0 throughout) or
// the same along a ridge (a copy: only the sum with its partner counts), and
// they end at whatever split their steps reached, converged by every local
// test. At their start and at their end the same normal matrix is built at
// their omega and split the same way (notecmatrixuninformed), and the end of
// the fit names those thetas with the combination the data inform.
#include <vector>

// A column the regression held: its number (from 1) and the informed
// columns (from 1) whose combination it is, none when it is 0 throughout,
// with the coefficient of each (column = the sum of coefficient times
// column); and the thetas (from 1; 0 for none) of both, where lrtheta notes
// it.
struct UninformedColumn {
  int column = 0;
  std::vector<int> alongside;
  std::vector<double> coefficients;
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
// one is noted in the engine log. Their thetas are left out of the end's
// single moves (LeaveOutOfSingleMoves).
const std::vector<UninformedColumn>& regressionuninformed();
void noteregressionuninformed(std::vector<UninformedColumn> held,
                              const std::vector<int>& columntheta);
void forgetregressionuninformed();

// Methods 2 to 6, at their start and again at their end, on every process
// alike: the columns the data do not inform, found as lrtheta finds them
// (its normal matrix at the current omega, its split; columns whose thetas
// the bounds hold left out), noted as the regression's are but as fitted by
// the method, not held (columnlog(c - 1): whether column c stands for the
// log of its theta). Nothing is noted for a model whose C matrix does not
// describe each subject's design: one the sampling engines cannot use
// (CanUseSAEM 0) or would refuse (cmatrixdescribessubjects_: a covariate of
// the C matrix that changes within a subject, a misordered matrix). Where
// omega's factor is singular the rows are weighted alike: whether a column
// is 0 or a combination of others does not depend on the weights.
void notecmatrixuninformed();
void notefitteduninformed(std::vector<UninformedColumn> found, const std::vector<int>& columntheta,
                          const std::vector<int>& columnlog);

// At the end of a fit, on every process alike: when columns were noted,
// their thetas are named, with what the data lack and, as the regression
// held them, the value each kept, or, as the method fitted them, what the
// data inform (the combination with the partners, at its value) and the
// value the fit gave each. A converged end, or one whose check already
// found a fault, is not converged (JudgeEnd); any other end keeps its code
// and gets the same words as a warning of its own.
void judgeuninformedthetas();

// The end of a fit by methods 2 to 6: notecmatrixuninformed at its
// estimates, then judgeuninformedthetas.
void judgefitteduninformed();
