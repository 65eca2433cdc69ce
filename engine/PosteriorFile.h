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

#include <string>
#include <vector>

// Writes the file from etamean (n x ns) and choleskyfactor, then sets each
// subject's posterior standard deviations in etasdtable from its factor.
// Run by the first process only. The file replaces the earlier one only
// when it is complete; one that cannot be written ends the run (status 1,
// the whole job) naming it, so no partial file is read back later.
void qrpostwrite(int* ns, int* n, double* etamean);

// Reads the file whole and checks it: the two counts must equal ns and n,
// and exactly ns (n + n(n+1)/2) values must follow, each a finite number.
// Then returns true with the values in the file's order. Otherwise returns
// false and says in problem what is wrong, naming the file and, where there
// is one, the line ("posteriors.dat line 7: 'nan' is not a finite number").
// Every record is read whole: one number (a count record may go on with a
// "#" comment), blanks around it; one that is not ("1,5", "1.0e-2 0.3", a
// NUL byte) sets *notReadWhole, when given: the file holds text that the
// reading would not take as written. Nothing of the run is changed.
bool ReadPosteriorFile(int ns, int n, std::vector<double>& values, std::string& problem,
                       bool* notReadWhole = nullptr);

// Ends the run (status 1) for a file whose text is not read whole, with its
// problem (ReadPosteriorFile); every process of a job reads the same file
// and ends alike.
[[noreturn]] void RefusePosteriorFile(const std::string& problem);

// Puts the values of a file that passed its checks into etamean (n x ns) and
// the lower triangles of choleskyfactor.
void UsePosteriorValues(int ns, int n, const std::vector<double>& values, double* etamean);

// Both steps: ifail = 0 when the file was used, 1 when it was refused
// (missing, mismatched, malformed, short, too long, or holding a value that
// is not a finite number). No message.
void qrpostread(int* ns, int* n, double* etamean, int* ifail);
