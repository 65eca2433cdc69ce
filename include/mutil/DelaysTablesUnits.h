#pragma once
// Model runtime library: delayed signals and doses, transit correction,
// lookup tables, peak detection, cached elementary functions, small vector
// and matrix operations, and units texts.
#include <cmath>
#include <vector>

// ---- delays
struct SomePoint {
  double time;
  double value;
};
bool operator<(const SomePoint& a, const SomePoint& b);  // by time

struct DosePoint {
  double time;    // negated for a dose given during a steady-state run
  double amount;
  double rate;    // MISSING_VALUE for a bolus
  bool inSS;      // given during a steady-state run
  bool extraSS;   // given during the extra steady-state interval for delays
};
// Steady-state doses first; within the same kind, by time.
bool operator<(const DosePoint& a, const DosePoint& b);

struct DelayTable {
  std::vector<SomePoint> history;  // sorted by time
  std::vector<DosePoint> doses;    // in dose order
  double historyValue = 0;         // the signal before the first history point
  int mode = 0;                    // 3: the delay also delivers the doses
  int ssNumber = -1;               // steady-state run the doses were cleared for
  bool converted = false;          // steady-state doses turned into a history
};

enum DelayDistType { DelayGamma = 0, DelayWeibull = 1, DelayInvGauss = 2 };

extern int nDelayFuncCalls;

void _initDelayTable(DelayTable* table);
void _delayInsertT(double t, double v, DelayTable* table);
void _delayInsertTDose(double t, double amount, double rate,
                       std::vector<DosePoint>& doses);
void _insertDose(double t, double amount, double rate, DelayTable* table);
// Value at t of the signal S delayed by a delay of the given mean, shape and
// distribution (plus the recorded doses in mode 3). Raises a CModelException
// "Unknown delay distribution" for a distribution other than 0, 1, 2.
double _delayFunc(double t, double S, double mean, double shape,
                  double shapeLimit, DelayTable* table, DelayDistType dist);

// ---- transit and pharmacokinetic helpers
double _TransitCorrectionFactor(double n);
double CalcTMax(double a, double b, double c, double d, double e, double f);
double ConvTrap(double h, double b, double c, double d, double e);

// ---- running peak / trough detection
struct _peakTableTag {
  double t[4];   // last four times, oldest first
  double y[4];   // last four values
  double tExt;   // time of the extremum found so far (NaN: none)
  double yExt;   // its value
};
void _initPeakTable(_peakTableTag* table);
double _peakFunc(double t, double y, double bTrough, double* value,
                 _peakTableTag* table);
int _cubicPeak(double* t4, double* y4, double* tExt, double* yExt, int bTrough);

// ---- lookup tables (abscissae / ordinates follow as n extra doubles)
void _tableGetXPos(int n, double x, int* i0, int* i1, double* frac, ...);
double _tableSetYVal(int n, double* y, int i0, int i1, double frac, ...);
double _interpolate(double x, double x0, double y0, double x1, double y1);

// ---- cached elementary functions (slots owned by the caller)
// exp(x), taken again only when x differs from the slot's argument (a NaN
// never matches). Defined here so that a model's structural parameters,
// evaluated at every event, compare without a call.
inline double _exp_cached(double x, double* xSlot, double* resSlot) {
  if (x != *xSlot) {
    *xSlot = x;
    *resSlot = std::exp(x);
  }
  return *resSlot;
}
double _log_cached(double x, double* xSlot, double* resSlot);
double _ln_cached(double x, double* xSlot, double* resSlot);
double _log_cached(double x);
double _pow_cached(double a, double p, double* aSlot, double* pSlot,
                   double* resSlot);
double _lgamm_cached(double x);
double ln(double x);
double logfl(double x);  // log(max(x, _logFloor))

// ---- vectors and matrices (column-major)
void _VecAddTo(int n, double* x, double* y);
void _MatMulTo(int n, int m, double* A, int k, double* B, double* C);

// ---- units and number texts
// Each text is built in the next of 40 rotating buffers and stays valid
// until 40 further texts have been built. Texts of any length are held.
constexpr int kUnitsBufferCount = 40;
constexpr int kUnitsBufferSize = 1024;  // capacity guaranteed by _GetBuffer
char* _GetBuffer();
const char* __NumberString(double x);
const char* _units_Mul(const char* a, const char* b);
const char* _units_Div(const char* a, const char* b);
const char* _units_Exp(const char* a);
const char* _units_Log(const char* a);
