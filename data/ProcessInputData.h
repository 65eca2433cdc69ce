#pragma once
// The input orchestration up to the merge (everything before the subjects
// are encoded): column definitions and data of the datasets read, ids
// resolved, rows sorted (with /sort), datasets without ids replicated and the
// merged row order built.
class CTarvex;

void ReadSortAndMergeInputData(CTarvex& run);

#include <string>
class CReadData;

// Warns once per dose or observation statement that the column definitions
// hold more than once, word for word (each copy encodes its records again).
void WarnRepeatedDoseAndObservationStatements(const CReadData& rd,
                                              const std::string& coldefs);
