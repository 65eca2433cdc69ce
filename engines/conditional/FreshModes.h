#pragma once
// The conditional engines' check of their random effects at the end of a
// fit. Every objective evaluation of a fit starts each subject's eta search
// from the etas of the best point so far, so a subject can be carried along
// in a local mode of its eta objective far from the one that a search from
// zero finds (as at the start of a fit, or in a run with /n 0 at the
// estimates); the fit's objective is then not the objective at its
// estimates, and the estimates not its optimum.

// A fresh search must lower -LL by more than this to change the fit: the
// settled eta passes agree to within 0.001.
constexpr double kFreshModesMargin = 1e-3;

// At the store's best point: every subject's etas searched from its current
// etas and from zero, the lower mode by the eta objective kept. When that
// lowers the total by more than kFreshModesMargin, the etas are settled by
// passes from the previous pass's etas until two totals agree within 0.001,
// the point goes to the best-vector store with its new objective, and the
// drop is returned; otherwise 0, with the store's best point and its eta
// tables restored. 0 after a stop request.
double FreshModesDrop(int npack);
