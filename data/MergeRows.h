#pragma once
// The merge of the three datasets' rows into the run state's merged order.
class CTarvex;

// Fills run.rowOrder (one dataset code per merged row) and run.nRows from
// the sorted (and replicated) datasets; textFlags tell, per id level 1 to 5,
// whether ids are compared as text.
void MergeDatasets(CTarvex& run, const bool textFlags[5]);
