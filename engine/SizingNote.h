#pragma once
// What the engine is sizing from a run setting, for the message of an
// allocation that fails: an allocation whose size a setting decides (a
// count of samples or presamples) is made while a note says what it sizes
// and from which setting,
//   const SizingNote note("the presampled random-effect vectors", "npresample",
//                         g.npresample, kPresampleSource);
// and an allocation that cannot be made in its scope ends the run naming
// the note ("Error: out of memory allocating engine array samplesir, sized
// by nchain = 100000 (...)", EngineArrayOutOfMemory), instead of reaching
// the job sequence's last handler, which knows nothing of what failed.
#include <string>
#include <vector>

class SizingNote {
 public:
  SizingNote(const char* what, const char* setting, long long value, const char* source);
  ~SizingNote();
  SizingNote(const SizingNote&) = delete;
  SizingNote& operator=(const SizingNote&) = delete;

 private:
  friend std::string SizingInForce();
  std::string m_text;
  const SizingNote* m_outer;
};

// Where the settings that size engine arrays are given, for the notes.
constexpr const char* kPresampleSource =
    "the presamples per subject: /xpresample, or record 12 of tarvexflags.asc";
constexpr const char* kSampleSource =
    "the importance samples per subject: /xisample, or record 1 of zudodflags.asc";
constexpr const char* kSirSampleSource =
    "the SIR samples per subject: /xsirsamp, or record 6 of zudodflags.asc";

// The innermost note in force as a text ("the presampled random-effect
// vectors, sized by npresample = 100000 (the presamples per subject:
// /xpresample, or record 12 of tarvexflags.asc)"); empty when none is.
std::string SizingInForce();

// Makes v hold n zeros; an allocation that fails ends the run naming the
// vector and the note in force.
void AssignSized(std::vector<double>& v, long long n, const char* name);
