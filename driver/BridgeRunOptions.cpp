// Engine bridge: the sampling engines' run options, as the command line set
// them in the run state, and the cap on the ODE tolerances.
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "eval/ODESolve.h"

int getisample_() { return tarvex.iSample; }
int getmapassist_() { return tarvex.iMapAssist; }
int getmapnp_() { return tarvex.iMapNP; }
int getimpsampdof_() { return tarvex.iImpSampDof; }
int getmcpem_() { return tarvex.iMcPem; }
int getpemrunall_() { return tarvex.iPemRunAll; }
int getpresample_() { return tarvex.iPresample; }
int getsirsamp_() { return tarvex.iSirSamp; }
int getburnin_() { return tarvex.iBurnin; }
int nonomegaburn_() { return tarvex.iNonOmegaBurn; }
int noburn_() { return tarvex.iNoBurn; }
int startfromsavedposteriors_() { return tarvex.iStartFromSavedPosteriors; }
double getaccratio_() { return tarvex.dAccRatio; }
int getscramble_() { return tarvex.iScramble; }
int getrunfromui_() { return tarvex.bRunFromUI; }
void setodetolerancecap_(double* cap) { SetODEToleranceCap(*cap); }
