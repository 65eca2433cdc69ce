// The process-wide instances of the engines' state groups.
#include "engine/GlobalVariables.h"

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"

GlobalVariables global_variables;
SaveEarlyVars saveearlyvars;
StandardErrorVariables standarderrorvariables;
EstBlupsVariables estblupsvariables;
FoceEngineVariables foceenginevariables;
LaglEngineVariables laglenginevariables;
ZudodLocalVariables zudodlocalvariables;

// Engine state that exists for the whole process, before any sizing call:
// the ODE solvers write the first two, the MPI start-up sets the rank.
int odeerrorindex = 0;
int numprintederrors = 0;
int myid = 0;
