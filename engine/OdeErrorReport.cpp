// The ODE failure report of the engines: the distinct failure codes of all
// processes, explained on the console and in the engine log, or listed in
// one compact line once the run has reported many.
#include <algorithm>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineReportSupport.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "ode/SolverShared.h"

using fortfmt::Record;

namespace {

// Reports written so far in this run (meaningful on the first process).
int numreportederrors = 0;

const char* PhaseWords(int phase) {
  switch (phase) {
    case 2: return "standard error computation.";
    case 3: return "post hoc calculations.";
    case 4: return "VIF calculations.";
    default: return "current iteration.";
  }
}

void Console(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

void ExplainCodes(const std::vector<int>& distinct, int unit) {
  for (int c : distinct) {
    int code = c;
    odecodeexplanation(&code, &unit);
  }
}

}  // namespace

void ReportOdeErrorCodes(const int* codes, int n, int phase, const int* maxpair) {
  // Called with the log open; a caller without one gets it opened here.
  std::unique_ptr<EngineLog> own;
  if (!OpenEngineLog()) own.reset(new EngineLog);
  EngineLog& log = *OpenEngineLog();
  int level = 0;
  getodelevelused_(&level);
  // The solvers' message file in the working directory (256 characters).
  std::string path = SolverWorkingDirectory() + "/fort.27";
  if (path.size() > 256) path.resize(256);
  path = Trimmed(path);
  // The distinct negative codes, most negative first.
  std::vector<int> distinct;
  for (int k = 0; k < n; ++k)
    if (codes[k] < 0) distinct.push_back(codes[k]);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (distinct.empty()) return;

  const std::string within =
      Record().Text("ODE solver reported difficulties within ").Text(PhaseWords(phase)).Str();
  std::string codeList = " Error code =";
  for (int c : distinct) codeList += std::to_string(c) + "\t";
  const std::string fourBlanks = Record().Text("    ").Str();
  const std::string details = Record().Text("For details, see file ").Text(path).Str();

  Console(fourBlanks);
  Console(within);
  std::fflush(stdout);
  log.Line(within);
  if (level == 3 || level == 7) {
    if (numreportederrors > 4) {
      const std::string reached =
          Record().Text("The max number of recorded errors (5) in fort.27 was reached.").Str();
      Console(codeList);
      Console(reached);
      Console(Record().Text("     ").Str());
      log.Line(codeList);
      log.Line(reached);
      log.Line(fourBlanks);
    } else {
      ExplainCodes(distinct, 6);
      Console(" Last occurred and recorded case in fort.27 is # " + std::to_string(maxpair[0]) +
              ", thread #" + std::to_string(maxpair[1]));
      Console(details);
      Console(fourBlanks);
      ExplainCodes(distinct, ENGINE_LOG_UNIT);
      log.Record(Record().Text("For details, see file "));
      log.Record(Record().Text(path));
      log.Line(" Most recent recorded case in fort.27 is # " + std::to_string(maxpair[0]) +
               ", thread #" + std::to_string(maxpair[1]));
      log.Line(fourBlanks);
      numreportederrors = maxpair[0];
    }
  } else {
    ExplainCodes(distinct, 6);
    Console(details);
    Console(fourBlanks);
    if (numreportederrors > 5)
      log.Line(codeList);
    else
      ExplainCodes(distinct, ENGINE_LOG_UNIT);
    log.Record(Record().Text("For details, see file "));
    log.Record(Record().Text(path));
    log.Line(fourBlanks);
    numreportederrors += 1;
  }
  std::fflush(stdout);
}

void ResetOdeErrorReportCount() { numreportederrors = 0; }

void reportodeerrors(int* codes, int* phase, int* maxpair) {
  const int n = global_variables.numprocs > 0 ? global_variables.numprocs : 1;
  ReportOdeErrorCodes(codes, n, *phase, maxpair);
}
