#pragma once
// A covariate whose cells are empty on the first rows of a subject (or of a
// block after a reset) takes its first value there from the start: the
// encoder writes each block's first value of a covariate before the block's
// timed records. The value is one the user did not write for those rows, so
// the run says so, once per covariate statement and data file.
class CColumnMappingCovariate;
class CReadData;
class CTarvex;

// The first pass over a block met the covariate's cell empty on the current
// row of rd (its row filter passed): the first such row before the
// covariate's first value in the block is kept.
void NoteCovariateEmptyBeforeFirst(const CReadData& rd, CColumnMappingCovariate& m);

// The covariate's first value v in block `block` of the current subject,
// on the current row of rd: when empty cells came before it, the subject is
// counted (once, however many of its blocks do so) and the first case kept
// for the warning.
void NoteCovariateFirstValue(const CReadData& rd, CColumnMappingCovariate& m, int block);

// After the subjects are encoded: one warning for each covariate statement
// whose first value was used over empty cells, naming the data file, the
// line and column of the first such cell, the subject, the line of the value
// used and how many subjects more it happened to. The first process of a
// job warns.
void WarnOfCovariatesCarriedBack(const CTarvex& run);
