/*
 * Writes numbered reports of solver failures, line by line, through odemsg. Begin decides whether
 * a report is made at all; the functions after it do not look at the limit, so a caller that gets
 * false must call none of them. After a true result the explanation, message and counts may
 * follow, and End finishes the report. g_caseNumber carries the number that Begin took from the
 * counter numprintederrors over to End.
 */
#include "ode/FailureReport.h"

#include <cmath>

#include "ode/FortranFormat.h"
#include "ode/MessageUnit.h"
#include "engine/EngineRoutines.h"
#include "ode/SolverShared.h"

namespace ode_report {
namespace {

constexpr int kMaxReports = 5;
int g_caseNumber = 0;

void Line(const fortfmt::Record& record) { odemsg::WriteLine(record.Str()); }

std::string Count(double value) {
  // Converting a double outside the range of long long is undefined, so values beyond 9.2e18 (just
  // under 2^63) and non-finite ones become an asterisk. Within the range, 12.9 gives "12".
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18) return "*";
  return fortfmt::IntField(static_cast<long long>(std::trunc(value)), 0);
}

}  // namespace

bool Begin(Solver solver) {
  using fortfmt::Record;
  if (numprintederrors >= kMaxReports) return false;
  g_caseNumber = ++numprintederrors;
  // The header names the literature of the solver that failed first; a later failure of the other
  // solver adds no reference.
  if (g_caseNumber == 1) {
    Line(Record().Text("To prevent the file size from becoming too large, "));
    Line(Record().Text(
        "this file contains only the first 5 errors that occurred in the ODE solver."));
    Line(Record().Text("The number of the errors reported could exceed that limit for MPI run."));
    if (solver == Solver::kVerner) {
      Line(Record().Text("For information on the meaning of an error message, please refer to "));
      Line(Record().Text(
          "T.E. Hull, W.H. Enright and K.R. Jackson, User's Guide for DVERK - a Subroutine "
          "for Solving Non-Stiff ODEs, Technical Report No. 100, Department of Computer "
          "Science, University of Toronto, 1976."));
    } else {
      Line(Record().Text(
          "For information on the meaning of an error message, please refer to the book"));
      Line(Record().Text(
          "E. Hairer, S.P. Norsett and G. Wanner, Solving Ordinary Differential Equations I. "
          "Nonstiff Problems, 2nd edition, Springer Series in Computational Mathematics 8, "
          "Springer-Verlag, 1993."));
    }
    Line(Record().Text("  "));
  }
  Line(Record().Text("Case # ").Int(g_caseNumber).Text("Thread #").Int(myid));
  Line(Record().Text(solver == Solver::kVerner
                         ? "Computation stopped in DVERK with the following values:"
                         : "Computation stopped in DOPRI with the following values:"));
  return true;
}

void Explain(int code) {
  int unit = odemsg::kUnit;
  odecodeexplanation(&code, &unit);
}

void OriginalMessage(const char* name, const std::string& message) {
  using fortfmt::Record;
  Line(Record().Text(name).Text(" original error message: "));
  // The cut comes before the trimming, so blanks that end the 100 characters go too. An empty
  // message still gives a line of one blank.
  std::string text = message.substr(0, 100);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  Line(Record().Text(text));
}

void Counts(double successful, double failures, double evaluations) {
  // These lines bypass Record, so their leading blanks stand in the literals.
  odemsg::WriteLine("   Number of successful steps = " + Count(successful));
  odemsg::WriteLine("   Number of successive failures = " + Count(failures));
  odemsg::WriteLine("   Number of function evals = " + Count(evaluations));
}

void End() {
  Line(fortfmt::Record().Text("  "));
  odemsg::Flush();
  if (g_caseNumber >= kMaxReports) odemsg::Close();
}

}  // namespace ode_report
