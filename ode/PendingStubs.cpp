// Temporary definitions until the shared engine state, the run options and
// the bridge are on this branch.
#include "ode/PendingDecls.h"
int odeerrorindex = 0;
int numprintederrors = 0;
int myid = 0;
int g_pendingOnTrajectory = 0;
void setontrajectory_(int* on) { g_pendingOnTrajectory = *on; }
