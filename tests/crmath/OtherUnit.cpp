// Calls made from a translation unit of their own, compiled like any model
// or engine source, for CrMathLinkTest.
#include <math.h>

double CallExpElsewhere(double x) { return exp(x); }
double CallLogElsewhere(double x) { return log(x); }
double CallPowElsewhere(double x, double y) { return pow(x, y); }

// A call with a constant argument, which a compiler treating exp as its own
// built-in could fold at compile time: 2^-53 is a hard case, so reaching the
// accurate phase at run time shows the call reached the process's exp.
double ExpOfConstantHardCase() { return exp(0x1p-53); }
