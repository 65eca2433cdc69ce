#pragma once
// The input orchestration up to the merge (everything before the subjects
// are encoded): column definitions and data of the datasets read, ids
// resolved, rows sorted (with /sort), datasets without ids replicated and the
// merged row order built.
class CTarvex;

void ReadSortAndMergeInputData(CTarvex& run);

// After the input is read, before a run: a time-based model places every
// dose and observation at its row's time, so column definitions of the main
// or dosing dataset without a time(...) or date(...) statement (whose data
// are encoded without time, with no dose and no observation at all) end the
// run (status 1) with a message that names the missing statement and the
// file.
void RefuseTimeBasedDataWithoutTime(const CTarvex& run);

#include <string>
class CReadData;

// Warns once per dose statement that the column definitions hold more than
// once, word for word (each copy encodes its doses again).
void WarnRepeatedDoseStatements(const CReadData& rd, const std::string& coldefs);
