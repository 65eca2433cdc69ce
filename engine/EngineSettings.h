#pragma once
// Engine settings beyond the driver's setters (EngineRoutines.h): the two
// optional flag files and the defaults and rules applied at engine start.
#include <string>
#include <vector>

// Reads "tarvexflags.asc" in the working directory (created empty when
// missing, once the run is accepted: engine/EngineStartFiles.h). Records, in
// order: iflagnp; iflagrestart; norderagq; iflagfocehess; iflagstderr;
// methodblup and ndigitblup (a second value of 0 or less stores 13);
// methodlagl and ndigitlagl; tolmodlinz; iflagiexp; tolstderr; nrep_pcwres
// (clears ipresample); npresample (sets ipresample when above 1, clears
// ngetmapnp); ngetmapnp. The first record that cannot be read, or the end of
// the file, ends the reading; nothing of that record is stored. Set flags are
// never touched.
void readflags0();

// Reads the optional "zudodflags.asc" (nothing happens when it is missing):
// nsampset, impsampdof, impmapflag, iflagmcpem, iflagscramble, nchain,
// accratio (a whole number), irunall, nqrburn, ifreezeomegaburn, itestposter,
// one integer each, under the same stop rule.
void getzudodflags();

// A setting that an engine flag file stored: the file's name, the record
// (counted from 1), the setting's name in the engine state and the value
// stored (after the reader's own rules: a ndigitblup of 0 or less is 13).
struct FlagFileSetting {
  std::string file;
  int record;
  std::string setting;
  double value;
};

// Every setting that the last reading of each flag file stored, in reading
// order; a setting stored twice (ngetmapnp: cleared by record 12, then read
// from record 13) appears twice, the later one in force.
const std::vector<FlagFileSetting>& flagfilesettings();

// Where the last reading of an engine flag file stopped at a value it
// cannot read (one at most per file): the file's name, the line and record
// (counted from 1), the setting or settings of the record, the value as
// written and whether the record asks for a whole number (else any number).
struct FlagFileStop {
  std::string file;
  int line;
  int record;
  std::string setting;
  std::string text;
  bool wholeNumber;
};
const std::vector<FlagFileStop>& flagfilestops();

// Gives every setting that the driver did not set its default, applies the
// rules that tie settings to the engine (idengine) and the model, and prints
// the settings block on the standard output of the first process.
void readflags();

// The defaults of the two tolerances: single-precision constants widened to
// double, as the engine has always used them.
constexpr double TOLMODLINZ_DEFAULT = (double)0.002f;
constexpr double TOLSTDERR_DEFAULT = (double)0.01f;
constexpr double TOLSTDERR_DEFAULT_NAIVE_POOLED = (double)0.001f;
