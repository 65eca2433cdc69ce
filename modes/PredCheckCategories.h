#pragma once
// Categories of a categorical observable in one stratum of the predictive
// check: which category each simulated value falls into, and the label of
// each category for the result files.
#include <map>
#include <set>
#include <string>
#include <vector>

class CGetBinDataCollector;

// The category boundaries of a /ycat element: every longest run of digits
// and '.' is one boundary; every other character (blanks, ',', '-' and the
// rest) only separates them, so "1-3" gives 1 and 3. Ascending, repeats
// merged. An element the /ycat reader cannot read whole (a negative
// boundary "-2", a run that is no number), which the command line refuses,
// ends the run through a CModelException.
std::set<double> ReadCategoryBoundaries(const std::string& text);

// Fills the two maps (emptied first) from yCatBoundaries (driver/Tarvex.h)
// and the simulated values of all replicates (daPredCheckPredObsAllReps).
// With boundaries b[0] < ... < b[nB-1], a value's category is the number of
// boundaries <= it (0 .. nB), and a category is labelled by the integer
// parts of the values in it ("1<=NAME<=3", "NAME=2") or, when none fell in
// it, by its boundaries ("NAME<2", "2<=NAME<4", "NAME>=4"). Without
// boundaries every distinct value is a category, in ascending order,
// labelled "NAME=value". NAME is the collector's observable; numbers are
// written like "%g". A not-a-number value has no category. The number of
// categories is the number of labels.
void CalculateYCategoriesForOrdinalData(
    const CGetBinDataCollector& collector,
    std::map<double, int>& valueToCategory,
    std::map<int, std::string>& categoryLabels);
