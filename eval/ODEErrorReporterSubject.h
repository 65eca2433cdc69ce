#pragma once
// What the ODE error reporter needs of the run state: the subject being
// evaluated and the texts of its ids.
#include <string>

#include "mutil/Subject.h"

// The id of the current subject; false when no subject is being evaluated
// (the subject number is negative or beyond the subject records).
bool ReporterCurrentSubject(SubjectId* id);
// The text of an id-table entry; empty for an index outside the table.
std::string ReporterIdText(int index);
