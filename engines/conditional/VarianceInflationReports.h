#pragma once
// The console lines, engine-log blocks and the fallback "std_errors.asc" of
// the variance inflation factors. Only the first process writes; the others
// return at once.
#include <vector>

void VinfReportFlags();
void VinfReportNoObservations();
void VinfReportCholeskyFailed(int info);
void VinfReportFactors();
// se and rse by theta (index 1 .. ntheta).
void VinfReportStandardErrors(const std::vector<double>& se, const std::vector<double>& rse);
void VinfReportConsoleDiagonal();
