// The standard errors leave the engine here: "std_errors.asc" with all three
// kinds in internal and external coordinates, the engine-log table of each
// kind that succeeded, and the driver's table, filled with the external
// covariance of the kind finally used (the automatic choice is settled here).
#include <cmath>
#include <cstdio>
#include <string>

#include "driver/ResultFile.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/StandardErrors.h"
#include "engine/StdErrSupport.h"

using namespace stderrsupport;
using fortfmt::Layout;
using fortfmt::Record;

namespace {

// Turns the finished covariances into what the user and the driver read. The success writers put
// one kind each into the engine log, and writestderr comes last: the first process prints all
// three kinds to the console and file, then every process fills its own table. The failure writers
// report the codes infohess and infoscore, where 0 means success. Writers that wait at a barrier
// must be called by all processes, even though only the first one writes.
GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

const char* kInternal = "internal_coords    Param_val       Hessinv         Sandwich";
const char* kConsoleInternal = "internal_coords     Param_val       Hessinv         Sandwich";
const char* kExternal = "external_coords    Param_val       Hessinv         Sandwich";
const char* kScore = "        Score";

// The standard error is the root of the diagonal entry, so a block cleared to zeros gives 0 and a
// negative diagonal gives NaN.
double Se(const EngineArray<double>& c, int i) { return std::sqrt(c(i, i)); }

// One row is 11 + 4 + 4 * 16 = 79 characters wide. The three standard errors are printed whichever
// kind was asked for, so a number in a column does not show that its kind succeeded.
std::string FileRow(int i, const EngineArray<double>& values, const EngineArray<double>& hess,
                    const EngineArray<double>& sand, const EngineArray<double>& score) {
  return Layout("(i11,4x,4e16.6)")
      .Int(i)
      .Real(values(i))
      .Real(Se(hess, i))
      .Real(Se(sand, i))
      .Real(Se(score, i))
      .Str();
}

// The kind whose covariance fills the table: the automatic choice is the
// sandwich when both or neither of the Hessian and the score succeeded.
int SettledKind() {
  // For example, kind 3 with infohess = 0 and infoscore = 4 settles on 0, the Hessian; with both
  // codes 0 it settles on 1.
  const int kind = g.iflagwhichstderr;
  if (kind != 3) return kind;
  const bool hess = g.infohess == 0, score = se.infoscore == 0;
  if (hess == score) return 1;
  return hess ? 0 : 2;
}

void FillTable(double* table) {
  // The settled kind replaces the automatic 3 in the shared flag. Messages that depend on 3, such
  // as those of warnstderrfailure, must therefore be written before this point.
  g.iflagwhichstderr = SettledKind();
  const EngineArray<double>* c = g.iflagwhichstderr == 0   ? &se.hesscovparam_ext
                                 : g.iflagwhichstderr == 1 ? &se.sandcovparam_ext
                                 : g.iflagwhichstderr == 2 ? &se.scorecovparam_ext
                                                           : nullptr;
  if (!c) return;  // no known kind: the table keeps "not computed"
  // A 64-bit count keeps the products below from overflowing int.
  const long long np = g.npackglobal;
  for (int i = 1; i <= np; ++i)
    for (int j = 1; j <= np; ++j) {
      const double v = (*c)(i, j);
      // Positions count from 0, row by row. With np = 4, entry (2, 3) has p = 1 * 4 + 2 = 6, and
      // its copies go to 6, 22 and 38 in the three consecutive np x np blocks.
      const long long p = (long long)(i - 1) * np + (j - 1);
      table[p] = v;
      table[np * np + p] = v;
      table[2 * np * np + p] = v;
    }
}

void WriteFile(int n) {
  ResultFile out("std_errors.asc", ResultFile::Staged);
  // Takes two texts because the internal heading has one more blank on the console than in the
  // file; all other lines are the same in both.
  auto Both = [&](const std::string& console, const std::string& text) {
    Console(console);
    std::fputs(text.c_str(), out.fp());
    std::fputc('\n', out.fp());
  };
  // The parameter vectors hold npackglobal entries, so a larger n must not lead the loops past
  // their end.
  const int rows = n < g.npackglobal ? n : g.npackglobal;
  Both(FreeEmpty(), FreeEmpty());
  Both(Free("Standard errors of estimated parameters"),
       Free("Standard errors of estimated parameters"));
  Both(FreeEmpty(), FreeEmpty());
  Both(Record().Text(kConsoleInternal).Text(kScore).Str(),
       Record().Text(kInternal).Text(kScore).Str());
  Both(FreeEmpty(), FreeEmpty());
  for (int i = 1; i <= rows; ++i) {
    const std::string r = FileRow(i, se.xparam_int, se.hesscovparam_int, se.sandcovparam_int,
                                  se.scorecovparam_int);
    Both(r, r);
  }
  Both(FreeEmpty(), FreeEmpty());
  const std::string external = Record().Text(kExternal).Text(kScore).Str();
  Both(external, external);
  Both(FreeEmpty(), FreeEmpty());
  for (int i = 1; i <= rows; ++i) {
    const std::string r = FileRow(i, se.xparam_ext, se.hesscovparam_ext, se.sandcovparam_ext,
                                  se.scorecovparam_ext);
    Both(r, r);
  }
  out.Close();
}

std::string Heading(const char* coords) {
  return Layout(TrimmedText(g.stderrheadingformat))
      .Text(coords)
      .Text("Param")
      .Text("Param_val")
      .Text("Std_err")
      .Text("rel_std_err")
      .Str();
}

// Rows of one coordinate system: number, name (its field's leftmost
// characters, so the name stands left-aligned), estimate, standard error and
// the standard error relative to the base point.
void Rows(EngineLog& log, int n, const EngineArray<double>& values,
          const EngineArray<double>& cov, const EngineArray<double>& base) {
  const std::string format = TrimmedText(g.stderrtextformat);
  const int rows = n < g.npackglobal ? n : g.npackglobal;
  for (int i = 1; i <= rows; ++i) {
    // The whole fixed-length field is passed on, trailing blanks included; a parameter without a
    // name gets a blank field of the same length.
    const std::string name = g.parametersnames.has(i)
                                 ? std::string(g.parametersnames(i).data(), ENGINE_TEXT_LENGTH)
                                 : std::string(ENGINE_TEXT_LENGTH, ' ');
    // The divisor is the base point, packed after the engine was restored to its final vector,
    // while the printed estimate was packed before that. The absolute value keeps the ratio
    // positive: s = 0.5 at a base of -2 gives 0.25. A base of 0 gives infinity, or NaN if s is 0
    // too.
    const double s = Se(cov, i);
    log.Line(Layout(format)
                 .Int(i)
                 .Text(name)
                 .Real(values(i))
                 .Real(s)
                 .Real(s / std::fabs(base(i)))
                 .Str());
  }
}

void LogTable(int n, const char* success, const EngineArray<double>& internal,
              const EngineArray<double>& external) {
  if (FirstProcess()) {
    EngineLog log(false, true);
    log.Empty();
    log.Line(Free(success));
    log.Line(Free("Standard errors of estimated parameters"));
    log.Empty();
    log.Line(Heading("internal_coords"));
    log.Empty();
    Rows(log, n, se.xparam_int, internal, se.xbase);
    log.Empty();
    log.Empty();
    log.Line(Heading("external_coords"));
    log.Empty();
    Rows(log, n, se.xparam_ext, external, se.xbase_ext);
    log.Empty();
  }
  // Stands outside the first-process test because every process has to reach the barrier.
  EngineBarrier();
}

}  // namespace

// The table is filled outside the first-process test, so the covariances and both result codes
// must be present on every process.
void writestderr(int* n, double* stderrtable) {
  if (FirstProcess()) WriteFile(*n);
  FillTable(stderrtable);
  EngineBarrier();
}

void writehesstoenginelog(int* n) {
  LogTable(*n, "Hessian based std error successful", se.hesscovparam_int, se.hesscovparam_ext);
}

void writescoretoenginelog(int* n) {
  LogTable(*n, "Score based  std error successful", se.scorecovparam_int, se.scorecovparam_ext);
}

void writesandtoenginelog(int* n) {
  LogTable(*n, "Sandwich based std error successful", se.sandcovparam_int, se.sandcovparam_ext);
}

// Has no barrier of its own; finstderr places them between its calls. A positive code k from
// dpotrf means that the leading k x k block is not positive definite, while -5 marks NaN values in
// the Hessian.
void hessianerrorwrite() {
  if (!FirstProcess()) return;
  Console(FreeEmpty());
  Console(Free("standard error computation failed - non.pos. def. numerical Hessian of -2LL function"));
  Console(Record().Text("infohess from dpotrf=").Int(g.infohess).Str());
  if (g.infohess == -5) Console(Free("bad NaN value in starting Hessian"));
  EngineLog log(false, true);
  log.Empty();
  log.Line(Free("Warning: Hessian based standard error"));
  log.Line(Free("computation failed in Cholesky factorization step"));
  log.Line(Free("of numerical Hessian of -2LL function"));
  log.Line(Record().Text("infohess from dpotrf =").Int(g.infohess).Str());
  // Kind 1 needs both matrices, so a failed Hessian ends it. The automatic choice, still 3 here,
  // can go on with the scores and does not get this line.
  if (g.iflagwhichstderr == 1) log.Line(Free("Sandwich std error computation thus also fails"));
  if (g.infohess == -5) log.Line(Free("bad NaN value in starting Hessian"));
}

// Runs while the kind may still be 3, before writestderr settles it. Unlike the Hessian's report
// it has no separate line for a NaN code and prints just the number.
void scoreerrorwrite() {
  if (!FirstProcess()) return;
  Console(FreeEmpty());
  Console(Free("standard error computation failed - non.pos. def. numerical score information matrix"));
  Console(Record().Text("infoscore from dpotrf=").Int(se.infoscore).Str());
  EngineLog log(false, true);
  log.Empty();
  log.Line(Free("Warning: Score based standard error"));
  log.Line(Free("computation failed in Cholesky factorization step"));
  log.Line(Free("of score information matrix"));
  log.Line(Record().Text("infoscore from dpotrf =").Int(se.infoscore).Str());
}
