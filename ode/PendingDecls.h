#pragma once
// Temporary: declarations of shared engine state and bridge functions until
// the shared prototype header is on this branch.
extern int odeerrorindex;
extern int numprintederrors;
extern int myid;
void getodeerrordescription_(int* rc, char* buf, int* len);
void setontrajectory_(int* on);
extern int iODELevelUsed;
extern int nMXSTEP;
