#pragma once
// The plot mode's working state, its callback table and its routines.
// Everything here is process-wide and used by the main thread only.
#include <string>
#include <vector>

#include "MUtil.h"
#include "driver/ResultFile.h"
#include "driver/Utilities.h"
#include "modes/PlotInput.h"
#include "mutil/Subject.h"
#include "output/DrawingCallbackTable.h"

// The lists of one subject block are bounded: observed points per variable,
// and sweep values and curve points.
constexpr int kPlotMaxObs = 1000;
constexpr int kPlotMaxPoints = 10000;
// Markers of the plot output.
constexpr int kPlotMagic = 9876;
constexpr int kPlotEndOfSubject = 9999;

extern ResultFile fplt;   // the plot output
extern int iCurSub;       // subject blocks started; -1 at start-up
extern int nThetaRead;
extern int nVarRequest;
extern std::string saPredVarNameRequest[kPlotMaxRequests];
extern std::string saObsVarNameRequest[kPlotMaxRequests];
extern std::vector<double> daSweep;  // at most kPlotMaxPoints values
extern int nSweep;                   // values held in daSweep
extern int iSweep;
extern std::vector<double> daObs0Time, daObs0Val, daObs1Time, daObs1Val;
extern int nObs0, nObs1;
extern std::vector<double> daXVal, daYVal0, daYVal10;
extern int iVal, nVal;

// Reads the input file, refusing a faulty one (message, status 1); the fixed
// effects it names get their values in the parameter vector, the requests
// and sweep values go to the state above. n becomes 1 when a sweep value was
// read, maxTime the largest sweep value (-1 without one).
void ReadPlotInputFile(const std::string& path, int& n, double& maxTime);
void ReadPlotInputAsciiFile(const std::string& path, int& n, double& maxTime);
// Takes a checked input into the run: the part shared by both readers.
void ApplyPlotInput(const PlotInput& input, int& n, double& maxTime);

// The plot output: the header, the start and end of a subject block and the
// end of the last one.
void StartPlotOutputFile();
void OnPlotStartSubject(const SubjectId& id);
void OnPlotEndSubject();
void FinishPlotOutputFile();

// Little-endian int32, IEEE double and one-length-byte string of the plot
// files, written byte by byte (a text of 256 bytes or more cannot be
// written and ends the run).
void WriteInt(FILE* f, int v);
void WriteDouble(FILE* f, double v);
void WriteString(FILE* f, const std::string& text);

// Runs every subject once with every random effect at zero; returns the
// number of subjects that failed (each named in a warning). ok is cleared
// when any failed.
int PlotTheta(int* ok);

class PlotCallbackTable : public DrawingCallbackTable {
 public:
  void OnObserve(double t, double tLastDose, const char* name, int category,
                 double pred, double simulated, double observed, double sd,
                 double factor, int bBql) override;
  void OnId(const SubjectId& id) override;
  void OnCovariate(double t, double tLastDose, const char* name,
                   double value) override;
  void OnReset() override;
  void OnTime(double t, double tLastDose) override;
  void OnEndRow(double t) override;
};

extern PlotCallbackTable cbPlot;
