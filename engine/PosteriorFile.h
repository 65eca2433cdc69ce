#pragma once
// "posteriors.dat": each subject's posterior mean of the random effects and
// the lower Cholesky factor of its posterior covariance (the ZUDOD state's
// choleskyfactor), kept between runs of the importance-sampling engine.
// Every argument is passed by reference (as a pointer).
//
// Layout, one record per line: the subject count "(i10,5x,'# subjects')",
// the random-effect count "(i10,5x,'# random effects')", then the means
// (subject by subject, n values each) and the factors (subject by subject,
// column by column from the diagonal down, n(n+1)/2 values each), one value
// per free-format record.

// Writes the file from etamean (n x ns) and choleskyfactor, then sets each
// subject's posterior standard deviations in etasdtable from its factor.
// Run by the first process only. The file replaces the earlier one only
// when it is complete; one that cannot be written ends the run (status 1,
// the whole job) naming it, so no partial file is read back later.
void qrpostwrite(int* ns, int* n, double* etamean);

// Reads the file into etamean (n x ns) and choleskyfactor: ifail = 0 when
// the header matches ns and n and every value was read, 1 otherwise (a
// missing, mismatched, malformed or short file); the values read before a
// failure stay in place. No message.
void qrpostread(int* ns, int* n, double* etamean, int* ifail);
