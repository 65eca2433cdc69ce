// The engine settings the command line hands over start at the estimation
// framework's setters.
#include "driver/CommandLine.h"
#include "engine/EngineRoutines.h"

EngineSetterTable engineSetters = {
    setanagrad,    setnp,         setrestart,     setnorderagq,
    setfocehess,   setmethodlagl, setndigitlagl,  settolstderr,
    setmethodblup, setndigitblup, settolmodlinz,  setpcwresnrep,
    setstderr,     setwhichstderr,
};
