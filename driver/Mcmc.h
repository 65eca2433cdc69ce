#pragma once
// The built-in Markov-chain sampler (estimation method 100): random-walk
// Metropolis passes over each subject's level-5 random effects and over the
// fixed effects, each quantity replaced by the median of its chain after a
// pass; each random-effect pass writes "EtaStacked%03d.csv".

// Runs the five random-effect passes and four fixed-effect passes. Expects
// the subject records, the initial fixed effects in the parameter vector and
// the initial omega in omega5.
void RunBuiltInSampler();

