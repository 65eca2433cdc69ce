#pragma once
// The residual-error terms of a Gaussian model as the stochastic
// approximation EM engine updates them. Each term's standard deviation is a
// theta: the main term's (the last error term) is the last theta, which the
// engine holds as sigma; another term's variance factors are divided by the
// model's correction factor sigma / (its standard deviation), so that its
// observations' variance is that term's own. Each term is therefore updated
// from its own observations only: its variance is multiplied by the mean
// squared standardised residual of those observations. Observations of a
// variable without an error term scale with sigma and count for the main
// term. Where the model's correction factor does not make a term's variance
// its own, that term cannot be updated apart: its observations count for
// the main term, its theta is held, and the fit is untrusted.
#include <string>
#include <vector>

struct SaemResidualTerms {
  bool active = false;  // a Gaussian model: the M step updates the terms
  int mainSlot = 0;     // the main term (the last one)
  // Per term: the theta of its standard deviation (from 1; 0: held), its
  // name, and the sums of one burn call: squared standardised residuals and
  // their count.
  std::vector<int> theta;
  std::vector<std::string> name;
  std::vector<double> zsum;
  std::vector<long long> count;
  // Per observed variable: the term whose update its observations enter.
  std::vector<int> termOfVariable;
  // Why a term could not be updated apart (empty: every one could).
  std::vector<std::string> unusable;
};

// The terms of the run's model at the current parameters (every process,
// after the common start-up).
void SaemSetUpResidualTerms(SaemResidualTerms& t);
// Clears the sums.
void SaemClearResidualTerms(SaemResidualTerms& t);
// Adds the observations of subject izub, just evaluated in the Gaussian
// case (its residuals and weights in the shared observation arrays, its
// observed variables in the prediction run's work array).
void SaemAddSubjectResiduals(SaemResidualTerms& t);
// The factor by which term k's variance is to be multiplied: the mean of its
// squared standardised residuals, 1 without observations.
double SaemTermFactor(const SaemResidualTerms& t, int k);
// The residual variance update of a Gaussian model in the M step and in the
// evaluation-only path: sigma^2 times mainFactor (the main term's factor),
// the other terms' thetas from their sums, each kept within its theta's
// bounds; prints each new value.
void SaemUpdateResidualTerms(const SaemResidualTerms& t, double mainFactor);
// The thetas the update moves (from 1): the other terms' that it updates,
// then sigma (the last theta) for any Gaussian model.
std::vector<int> SaemResidualThetas(const SaemResidualTerms& t);
