// ZUDOD's iteration histories "histLL.asc" and "histTheta.asc": created afresh
// by the first process when the engine starts, one line (or more, for many
// thetas) appended per counted iteration, closed at the end. The other
// processes write nothing. A line that cannot be written ends the run with
// the file named (ResultFile).
#include "driver/ResultFile.h"
#include "engine/EngineRoutines.h"
#include "engines/sampling/ZudodRoutines.h"
#include "ode/FortranFormat.h"

namespace {

ResultFile histLL, histTheta;

}  // namespace

void openzudodhistory() {
  if (myid != 0) return;
  histLL.Open("histLL.asc", ResultFile::Write);
  histTheta.Open("histTheta.asc", ResultFile::Write);
}

void closezudodhistory() {
  if (myid != 0) return;
  histLL.Close();
  histTheta.Close();
}

void writezudodhistorytheta(const double* theta, int ntheta) {
  if (myid != 0 || !histTheta.is_open()) return;
  fortfmt::Layout line("(20f12.5)");
  for (int i = 0; i < ntheta; ++i) line.Real(theta[i]);
  line.Write(histTheta.fp());
  histTheta.Flush();
}

void writezudodhistoryll(int iteration, double ll) {
  if (myid != 0 || !histLL.is_open()) return;
  fortfmt::Layout("(i5,f16.5)").Int(iteration).Real(ll).Write(histLL.fp());
  histLL.Flush();
}
