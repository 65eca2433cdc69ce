#pragma once
// Where the override files (the /d3 pair's data file, the /fixef file) set
// a fixed effect's lower bound, initial value and upper bound, so that a
// message about its start can name the file and line its values came from.
#include <string>

// Forgets every place: the fixed effects have the model's own values again.
void ClearOverridePlaces();

// Value k (0 the lower bound, 1 the initial value, 2 the upper bound) of
// fixed effect `name` was set at `place` ("/fixef file 'f.csv', line 3");
// a later place of the same value replaces it, as its value does.
void NoteOverridePlace(const std::string& name, int k, const std::string& place);

// Which values of fixed effect `name` an override file set, and where:
// "its lower bound and initial value come from /fixef file 'f.csv', line 2"
// (values of several places joined by "; "); empty when the model's own
// values stand.
std::string OverridePlaces(const std::string& name);
