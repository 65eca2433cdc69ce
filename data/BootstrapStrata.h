#pragma once
#include <string>

// The bootstrap stratification covariates (/bstrat, /bstrat2, /bstrat3) of
// the main dataset: their columns, and one value per subject in each of the
// lists that the resampling reads (daBootStrat1Val ..., driver/Tarvex.h).

class CReadData;

// Sets jBootStrat1 to jBootStrat3 from the covariate mappings of rd (names
// compared without regard to case) and empties the value lists. A name that no covariate mapping of rd
// has ends the run (status 1) with a message naming it, rd's column-definition
// file and the covariates it maps.
void FindBootstrapStratColumns(const CReadData& rd);

// Called after each subject is encoded, with the number of subjects encoded
// so far and the subject's level-5 id: leaves each list in use holding one
// value per subject, the subject's first, or the missing-value marker for a
// subject in which the covariate never had a value (so that the values of
// the later subjects stay at their subjects' places).
void EndBootstrapStratSubject(int nSubjects, double id5);

// Without a bootstrap seed: a warning that the stratification options given
// are ignored, since they only stratify a bootstrap replicate's draw.
void WarnOfStrataWithoutBootstrap();

// The stratification options in use, for messages: "/bstrat SEX /bstrat2 WT".
std::string BootstrapStratOptionsInUse();
