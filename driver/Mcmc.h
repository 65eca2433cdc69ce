#pragma once
// The built-in Markov-chain sampler (estimation method 100): random-walk
// Metropolis passes over each subject's level-5 random effects and over the
// fixed effects, each quantity replaced by the median of its chain after a
// pass; each random-effect pass writes "EtaStacked%03d.csv".

// Runs the five random-effect passes and four fixed-effect passes. Expects
// the subject records, the initial fixed effects in the parameter vector and
// the initial omega in omega5.
void RunBuiltInSampler();


// The results the driver reads after the sampler, in place of an engine's:
// omega5 stays the model's initial omega (the prior of the random-effect
// chains, which the sampler never moves), with its inverse, determinant and
// Cholesky factor; the sampler computes no likelihood and no epsilon
// shrinkage, so dLLLaplace and dEpsShrinkage are NaN, which the result
// writers show as not computed.
void SamplerResults();
