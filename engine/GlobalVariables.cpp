// The process-wide instances of the engines' state groups.
#include "engine/GlobalVariables.h"

#include "engine/EngineGroups.h"

// Defines the single per-process instance of each state group through which the engines share
// data.
GlobalVariables global_variables;
SaveEarlyVars saveearlyvars;
StandardErrorVariables standarderrorvariables;
EstBlupsVariables estblupsvariables;
FoceEngineVariables foceenginevariables;
LaglEngineVariables laglenginevariables;
ZudodLocalVariables zudodlocalvariables;


// Engine 5 always qualifies, engine 3 only with ilbdirect at 1.
bool MinimiserUsesBestStore() {
  return global_variables.idengine == 5 ||
         (global_variables.idengine == 3 && foceenginevariables.ilbdirect == 1);
}
