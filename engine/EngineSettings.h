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
// never touched. A value outside what its setting can take (the range of the
// option that sets it; any whole number for iflagrestart, which is only
// reported, and methodblup, methodlagl and iflagiexp, which the engine start
// replaces) ends the run with an error naming the file, line, record, value
// and range.
void readflags0();

// Reads the optional "zudodflags.asc" (nothing happens when it is missing):
// nsampset, impsampdof, impmapflag, iflagmcpem, iflagscramble, nchain,
// accratio (a whole number), irunall, nqrburn, ifreezeomegaburn, itestposter,
// one integer each, under the same stop and range rules (nsampset: 1 to
// 100000, or -5 to -1, which the rounding to a multiple of 6 makes 6).
void getzudodflags();

// A setting that an engine flag file stored: the file's name, the record
// (counted from 1), the setting's name in the engine state, the value
// stored (after the reader's own rules: a ndigitblup of 0 or less is 13)
// and the line it was read from (counted from 1).
struct FlagFileSetting {
  std::string file;
  int record;
  std::string setting;
  double value;
  int line = 0;
};

// Every setting that the last reading of each flag file stored, in reading
// order; a setting stored twice (ngetmapnp: cleared by record 12, then read
// from record 13) appears twice, the later one in force.
const std::vector<FlagFileSetting>& flagfilesettings();
// The one of them in force for a setting (the last stored); null when no
// flag file stored the setting.
const FlagFileSetting* flagfilesetting(const std::string& setting);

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

// A record of an engine flag file read otherwise than a file of one record
// a line has it, for the driver's warning: it went on past an empty line
// (emptyLine, the first one; 0: none), which moves it and every later record
// down a line, or its last line holds text after its values (textAfter),
// which is not read. line and lastLine are those of its first and last
// value; setting names the record's setting or settings.
struct FlagFileNote {
  std::string file;
  int record;
  std::string setting;
  int line, lastLine;
  int emptyLine;
  std::string textAfter;
};
const std::vector<FlagFileNote>& flagfilenotes();

// Gives every setting that the driver did not set its default, applies the
// rules that tie settings to the engine (idengine) and the model, and prints
// the settings block on the standard output of the first process.
void readflags();

// The defaults of the two tolerances: single-precision constants widened to
// double, as the engine has always used them.
constexpr double TOLMODLINZ_DEFAULT = (double)0.002f;
constexpr double TOLSTDERR_DEFAULT = (double)0.01f;
constexpr double TOLSTDERR_DEFAULT_NAIVE_POOLED = (double)0.001f;
