#pragma once
// Which names the model knows as variables. The model answers that only
// while it runs a subject (GetVarValue reads the subject's state), so the
// names are asked at the first event of a subject's run.
#include <set>
#include <string>
#include <vector>

// Runs the subjects in likelihood mode, each with its own random-effect
// rows, until one reaches an observation or the end of a data row, and asks
// the model there for every name; `known` receives those it has. False when
// no subject reached such an event (the names could not be asked). The
// callback table is removed afterwards, the random-effect pointers and the
// current subject are put back, and a failure of a subject's run is left
// to the run that follows to report.
bool AskModelVariables(const std::vector<std::string>& names,
                       std::set<std::string>& known);
