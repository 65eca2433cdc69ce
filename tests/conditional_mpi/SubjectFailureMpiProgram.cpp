// A subject that cannot be evaluated at the estimates, in an MPI job over
// theoph: subject 10 (dealt to rank 1 of three processes) has its
// absorption random effect at 12 (a rate near 270000 per hour), where the
// solver fails. The random-effect pass, and then the final residual pass,
// end the run on every process with the same message, the model's own,
// which only the subject's owner met. Each process writes the messages it
// ended with to "message.<rank>.txt".
#include <mpi.h>

#include <cstdio>
#include <string>

#include "engine/EngineServices.h"
#include "engine/FinalReport.h"
#include "tests/ModelExceptionText.h"
#include "tests/conditional_mpi/TheophMpiSetup.h"

namespace {

GlobalVariables& g = global_variables;

// nlme's estimates, the Laplacian eta pass, subject 10 where it fails.
void Prepare() {
  theophmpi::NlmeEstimates(5);
  g.iflagfocehess = 0;
  g.norderagq = 1;
  g.iflaginvhblup = 0;
  g.iflaganagrad = 0;
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
  g.etatable(1, 10) = 12.0;
}

}  // namespace

int main() {
  theophmpi::Start();
  Prepare();
  int mode = 1;
  double f = 0;
  const std::string blups = ExceptionText([&] {
    estblups(&mode, &f);
    endonfailedblups();
  });
  Prepare();
  g.idengine = 3;
  g.nrep_pcwres = 0;
  const std::string residuals = ExceptionText([] { FinalResiduals(); });
  const std::string name = "message." + std::to_string(myid) + ".txt";
  if (std::FILE* out = std::fopen(name.c_str(), "w")) {
    std::fprintf(out, "%s\n%s\n", blups.c_str(), residuals.c_str());
    std::fclose(out);
  }
  MPI_Finalize();
  return 0;
}
