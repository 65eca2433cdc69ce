// The runtime globals that the model headers declare for every model, and
// the installed callback table. One instance each, alive for the process.
#include "MUtil.h"

double curTime = 0;
double curTimeLastDose = 0;
int iCurWhichDose = 0;
int iCurWhichReset = 0;
double _dMaxTime = -1;
int _bOnTrajectory = 0;
int _bDroppingOut = 0;
int iODELevel = 10;
int* _piState = nullptr;
int bEnableLogTransform = 0;
double _logFloor = 1e-5;
void* _dbg = nullptr;
ModelCallbackTable* _pcb = nullptr;
