// The usage text of the command line, printed on the standard output at a
// help request: one entry for every option the parser accepts (a test holds
// the entries, the parser and docs/options.md together). The entries of the
// methods (/m), the ODE solver levels (/o) and the run modes (/predn, /simn,
// /plotin) come from the program's listing, which says what this build does
// not have; the /m and /o entries span several printed lines.
#include <cstdio>

#include "driver/CommandLine.h"
#include "driver/ProgramListing.h"

namespace {

// The fixed entries; nullptr where an entry comes from the listing, in this
// order: /m, /o, /predn, /simn, /plotin.
const char* const kUsageLines[] = {
    "Usage: TARVEX7 [flags] coldefs_file data_file [output_file [splus_output_file]]\n",
    "flags: /n nnn     maximum number of iterations (range 0-10000) \n",
    nullptr,  // /m: MethodUsageEntry()
    nullptr,  // /o: OdeLevelUsageEntry()
    "       /e nnn     fixed effect enablement flag (bit mask) \n",
    "       /xe n_n_n  fixed effect enablement: numbers of the enabled fixed effects \n",
    "       /i         no effect (kept for front ends) \n",
    "       /boot n    bootstrap seed \n",
    "       /pcseed n  predictive check seed (default 1) \n",
    "       /bstrat[1,2,3] name  bootstrap stratification covariate \n",
    "       /bootsamp n  bootstrap sample number, written into BootSubj.csv (default 1) \n",
    "       /boottry n  bootstrap try number, written into BootSubj.csv (default 1) \n",
    "       /fixef file  file of initial estimates for fixed effects \n",
    "       /d1 coldefs data  column definitions and data file (in place of the first two file names) \n",
    "       /out_file file  report file (in place of output_file; default out.txt) \n",
    "       /splus_dump file  S-PLUS dump file (in place of splus_output_file; default dmp.txt) \n",
    "       /model name  no effect (kept for front ends) \n",
    nullptr,  // /predn: ModeUsageEntry(ListedMode::PredictiveCheck)
    "       /predx name  predictive check x-axis variable (default t) \n",
    "       /predname names  predictive check observed variables, each name ended by ; \n",
    "       /predbin text  predictive check binning per observed variable \n",
    "       /prednobin  predictive check: one bin per distinct x value \n",
    "       /predkmeans  predictive check: bins by k-means of the x values (default) \n",
    "       /predcenters x,x  predictive check: bins around these centres \n",
    "       /predboundaries x,x  predictive check: bins between these boundaries \n",
    "       /ycat text  predictive check category boundaries per categorical observed variable \n",
    "       /bql text  predictive check below-quantification-limit statistics per observed variable (1 on) \n",
    "       /pcpredoutput  predictive check output also without prediction correction \n",
    "       /pstrat[1,2,3] name  predictive check stratification covariate [DEPRECATED] \n",
    "       /pstrat <covariate name> | [<covariate name>{0,3} (<var name>:[<covariate name>{0,3}]){0,N}]  predictive check stratification \n",
    "       /pcpi nn-nn-nn  predictive check internal percentiles \n",
    "       /pcpe nn-nn-nn  predictive check external percentiles \n",
    "       /predpc    prediction-corrected predictive check \n",
    "       /predpcadd additive prediction correction \n",
    "       /predvpc   prediction- and variance-corrected predictive check \n",
    nullptr,  // /simn: ModeUsageEntry(ListedMode::Simulation)
    "       /simmax x  maximum value of the independent variable in simulation \n",
    "       /simvar or /simvary name,name  simulated variables \n",
    "       /simvarx name  variable that carries the grid value of a model that is not time-based (default C) \n",
    "       /simobs    simulate at the observed points too \n",
    "       /simout file  simulation output file (default dat3.txt) \n",
    "       /predout file  predictive check output file (default dat2.txt) \n",
    nullptr,  // /plotin: ModeUsageEntry(ListedMode::Plot)
    "       /plotinascii file  plotting input file as text \n",
    "       /plotout file  plotting output file \n",
    "       /sort      sort input data by id (and time) \n",
    "       /csv       input data are strictly comma-separated \n",
    "       /sand      sandwich standard errors \n",
    "       /fscore    Fisher score standard errors \n",
    "       /autoSE    sandwich standard errors, or Hessian or Fisher score ones when only one can be formed \n",
    "       /modeltext file  model text file \n",
    "       /d2 coldefs data  second (dosing) dataset \n",
    "       /d3 coldefs data  fixed effect initial estimates dataset \n",
    "       /d4 coldefs data  fourth (parameters) dataset \n",
    "       /test      test mode \n",
    "       @flagfile  read further flags from flagfile \n",
    "       /? or /help  print this text \n",
    "       /opcodes   write the event streams to OpCodes.txt and OpCodes2.txt \n",
    "       /anagrad n  1 to allow analytic gradients, 0 not \n",
    "       /xnp n     number of nonparametric generations \n",
    "       /xrestart n  0 or 1, written into the engine log (no other effect) \n",
    "       /xnorderagq n  number of AGQ points on each axis \n",
    "       /xfocehess n  0 for numerical hessian, 1 for foce \n",
    "       /xstderr n  0=none, 1=central diff, 2=forward diff \n",
    "       /xlameth n  1, 2 or 3 (no effect) \n",
    "       /xlandig n  LAGL nDigit \n",
    "       /xlatol x  step of the differences of the standard errors' Hessian \n",
    "       /xblmeth n  1, 2 or 3 (no effect) \n",
    "       /xblndig n  BLUP nDigit \n",
    "       /xbltol x  BLUP tolerance \n",
    "       /xpcwresnrep n  number of reps for PCWRES computation \n",
    "       /xisample n  number of samples for ZUDOD \n",
    "       /xmapassist n  ZUDOD MAP assistance period (0 off) \n",
    "       /xmapnp n  MAP naive-pool control (0 or more) \n",
    "       /ximpsampdof n  importance sampling control (-3 to 30) \n",
    "       /xmcpem n  1 for Monte-Carlo importance sampling, 0 for quasi-random \n",
    "       /xpemrunall n  1 to run all iterations \n",
    "       /xpresample n  presample count \n",
    "       /xsirsamp n  number of SIR samples \n",
    "       /xburnin n  number of burn-in samples \n",
    "       /xnonomegaburn n  1 for non-omega burn-in \n",
    "       /xnoburn n  0 or 1 (no effect) \n",
    "       /xstartfromsavedposteriors n  1 to start from the saved posteriors \n",
    "       /xaccratio x  acceptance ratio \n",
    "       /xscramble n  0 for None, 1 for Owen, 2 for Faure-Tezuka \n",
    "       /xverbose word  no effect: the word after it is skipped \n",
    "       /pardern n  number of steps of the partial derivatives \n",
    "       /parderd x  step of the partial derivatives \n",
    "       /logtran n  1 to log-transform the data, 0 not (default 0) \n",
    "       /oldstyleforwardcovariates  old treatment of forward covariates \n",
    "       /atol x    absolute tolerance of LSODE, LSODA and Dormand-Prince (default 1e-6) \n",
    "       /rtol x    relative tolerance of the ODE solvers, above 0, below 1 (default 1e-6) \n",
    "       /nmxstep n  step limit of the ODE solvers (default 50000) \n",
};

// The array's length is deduced from its initialisers, so a new entry changes this count without
// any other edit: the bytes of the whole array divided by those of one pointer, as 24 / 8 gives 3
// for three entries of 8 bytes. The nullptr places are counted like the others, because each is
// later filled by exactly one string. The cast turns the size_t quotient into the int that the
// count is published as.
constexpr int kEntries = static_cast<int>(sizeof(kUsageLines) / sizeof(kUsageLines[0]));

}  // namespace

// The table itself is visible in this file alone, so its size goes out through this constant. It
// equals the size of the vector from UsageLines(), and counts entries, not printed lines: an entry
// that spans several lines is still one. A const at namespace scope is local to its file in C++
// unless an extern declaration of it comes first, so other files can link to it only while such a
// declaration is seen above.
const int kUsageLineCount = kEntries;

// Merges the fixed table with the entries made from the listing, keeping the table's order. The
// text is built anew at each call and returned as strings of its own, so a caller may change or
// keep the result without touching the table.
std::vector<std::string> UsageLines() {
  // The position here is the only link to the table: the first string fills the first nullptr, the
  // second the next, and so on. A reordering on one side alone would print an entry in another's
  // place without any error. A further listed entry needs both a nullptr in the table and a string
  // at the matching position here; a nullptr without its string would make the loop read past the
  // end of this array.
  const std::string listed[] = {MethodUsageEntry(), OdeLevelUsageEntry(),
                                ModeUsageEntry(ListedMode::PredictiveCheck),
                                ModeUsageEntry(ListedMode::Simulation),
                                ModeUsageEntry(ListedMode::Plot)};
  std::vector<std::string> lines;
  // Counts the nullptr places met so far, not the position in the table.
  int next = 0;
  // Only the chosen branch of the conditional is evaluated, so next moves on at a nullptr and
  // nowhere else. The table's indexes 0 and 1 are copied as they stand; index 2 takes listed[0],
  // index 3 takes listed[1], and the next nullptr, at index 17, takes listed[2]. The test must
  // come before the copy, as a std::string cannot be built from a null pointer.
  for (const char* fixed : kUsageLines) lines.push_back(fixed ? fixed : listed[next++]);
  return lines;
}

// Writes the entries in order, each as it stands. It neither ends the program nor reports a failed
// write; what follows the usage text is up to the caller.
void PrintUsage() {
  // fputs adds no newline, so each entry has to bring its own, or the next one would continue on
  // the same line. It also reads no format, so a percent sign in an entry prints as itself. The
  // vector is a temporary that the range-for keeps alive until the loop ends.
  for (const std::string& line : UsageLines()) std::fputs(line.c_str(), stdout);
  // When standard output goes to a file or a pipe it is usually buffered in full; the flush hands
  // the text over now, ahead of messages written later to standard error, and keeps it from being
  // lost if the process ends abnormally.
  std::fflush(stdout);
}
