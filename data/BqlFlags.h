#pragma once
// The flags of an observation's BQL column (obs(..., bql = COL)): a value
// that is neither missing nor 0 marks the row's observation as censored,
// below the quantification limit. A flagged row without a value is censored
// at the model's limit when the model gives one; without a limit it is no
// observation. A flag cell that is no number is read as missing, so its row
// is not censored.
#include "mutil/MissingValue.h"

class CReadData;

// Whether the flag value `flag` marks its row as censored.
inline bool BqlFlagSet(double flag) { return flag != MISSING_VALUE && flag != 0; }

// Per observation mapping with a BQL column, its flags that do not say what
// they seem to: a flag cell that is no number (a word: read as missing, its
// rows would be fitted as measured values) ends the run (status 1); flagged
// rows without a value (censored at the model's limit, or without one not an
// observation) are warned of. Each message names the data file, the line of
// the first such row and the columns, says what becomes of the rows and
// counts the later ones. Rows that the mapping's filter or an MDV flag
// leaves out are passed over.
void WarnOfBqlFlags(const CReadData& rd);
