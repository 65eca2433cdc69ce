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

// The objective at the packed vector x (bounded coordinates, npack values)
// with every subject's etas searched afresh: from its current etas and from
// zero, the lower mode by the eta objective kept, then settled by passes
// from the previous pass's etas until two totals agree within 0.001. The
// point goes to the best-vector store when it is the best so far. The eta
// tables are left at f's. False after a stop request.
bool SettleFreshModes(int npack, double* x, double* f);

// At the store's best point: SettleFreshModes there; returns how far it
// lowered the best objective when that is more than kFreshModesMargin (the
// new point is then the store's best), otherwise 0 with the store's best
// point and its eta tables restored. 0 after a stop request.
double FreshModesDrop(int npack);
