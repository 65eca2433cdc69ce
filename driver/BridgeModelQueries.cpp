// Engine bridge: the numerical engine's questions to the compiled model,
// forwarded to the model's entry points. Text results are copied into the
// engine's blank-padded fields without a terminator, at most the field's
// length, leaving the rest of the field as it was.
#include <cstring>
#include <string>

#include "ModelAPI.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/KeptPredictions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"

namespace {

// Room for a name the model writes; model names are short identifiers.
constexpr int kModelNameRoom = 4096;

// With len 8, the text "Ka" overwrites two characters and leaves the other six, while a
// ten-character text loses its last two. A null text, a null field or a length of zero or less
// changes nothing.
void CopyToField(const char* text, char* field, int len) {
  if (!text || !field || len <= 0) return;
  std::size_t n = std::strlen(text);
  if (n > (std::size_t)len) n = (std::size_t)len;
  std::memcpy(field, text, n);
}

}  // namespace

int allowgaussianfit_() { return AllowGaussianFit(); }
int ALLOWLOGTRANSFORM() { return AllowLogTransform(); }
int canusesaem_() { return CanUseSAEM(); }
int getnfixef_() { return GetNFixef(); }
int getnerror_() { return GetNError(); }
int getntheta_() { return GetNTheta(); }
int getnsigma_() { return GetNSigma(); }
int getncfmacro1_() { return GetNcfmacro(); }
void getnseqomega_(int* nSeq) { GetNSeqOmega(nSeq); }
void getomegasequenceinfo_(int* iSeq1, int* nEta, int* nSame) {
  GetOmegaSequenceInfo(iSeq1, nEta, nSame);
}
void getpackedindexrancov_(int* iRan, int* jRan, int* index) {
  GetPackedIndexRanCov(iRan, jRan, index);
}
void getfixeferrtothetamap_(int* iaTheta, int* nth) { GetFixefErrToThetaMap(iaTheta, nth); }
void getthetalimits_(double* fixefLow, double* fixefHigh) {
  GetThetaLimits(fixefLow, fixefHigh);
}

// The name passes through a static buffer that every call overwrites, so calls must not overlap.
// The buffer starts out empty: a model that writes nothing leaves the engine's field untouched
// instead of repeating the previous name. The forced last NUL keeps strlen in CopyToField inside
// the buffer.
void getfixefname_(int* i, char* name, int len) {
  static char b[kModelNameRoom];
  b[0] = '\0';
  GetFixefName(i, b);
  b[kModelNameRoom - 1] = '\0';
  CopyToField(b, name, len);
}

void getranef5name_(int* i, char* name, int len) {
  static char b[kModelNameRoom];
  b[0] = '\0';
  GetRanef5Name(i, b);
  b[kModelNameRoom - 1] = '\0';
  CopyToField(b, name, len);
}

// A null name is allowed here, because CopyToField then leaves the field as it was.
void getobsstdevname_(int* i, char* name, int len) { CopyToField(GetObsSigmaName(i), name, len); }

void getgradienterrordescription_(char* text, int len) {
  CopyToField(GetGradientErrorMessage(), text, len);
}

int getobscount_() { return GetNumObservations(); }
// No field length comes with this call and the model writes straight into nm, so the engine must
// provide room for the longest observation name.
void getobsname_(int* iWhichObs, char* nm) { GetObsName(iWhichObs, nm); }
double getobsstdev_(int* i) { return GetObsSigma(i); }
// Unknown is reported as -1 whatever its number in ObsType. The other types cross as their enum
// numbers, so renumbering the enum changes what the engine receives.
int getobstype_(int* i) {
  const ObsType t = GetObservationType(i);
  return t == Unknown ? -1 : (int)t;
}
int getpredobserrormap_(int* i) { return GetPredObsError(*i); }
double getpredvfcorrection_(int* i) { return GetPredVFCorrectionFactor(*i); }
int issaemranef_(int* i) { return IsSaemRanef(i); }
void getsaemcmatrixsize_(int* nBaseEta, int* nExtraEta, int* nTheta) {
  GetSaemCMatrixSize(nBaseEta, nExtraEta, nTheta);
}
void getsaemthetainfo_(int* iaCColToITheta, int* baCColIsLog) {
  GetSaemThetaInfo(iaCColToITheta, baCColIsLog);
}
void packparameters1_(double* thvec, double* omat, double* svec, double* pack, int* ldOmat,
                      int* nPack) {
  PackParameters1(thvec, omat, svec, pack, ldOmat, nPack);
}
// UnpackParameters1 wants somewhere to put a count, but this engine call has no such argument, so
// the count stays in a local and is dropped.
void unpackparameters1_(double* thvec, double* omat, double* svec, double* pack, int* ldOmat) {
  int nPack = 0;
  UnpackParameters1(thvec, omat, svec, pack, ldOmat, &nPack);
}
void typxparameters1_(double* thvec, double* omat, double* svec, double* pack, int* ldOmat,
                      int* nPack) {
  TypXParameters1(thvec, omat, svec, pack, ldOmat, nPack);
}
void truncomega_(double* omat) { TruncateOmega5(omat); }
// NoteMainSigma gets the value before the model does. A change made by calling SetMainSigma
// directly would miss the note.
void setmainstdev_(double* s) {
  NoteMainSigma(*s);
  SetMainSigma(s);
}

// Joins the model to the data by name: the model gives observation i its name, and the mapping
// with exactly that name gives the count.
int getobsvaluecount_(int* i) {
  const char* name = GetObservationName(i);
  if (!name || !*name) return 0;
  for (const auto& m : tarvex.rd1.colmaps) {
    // The type test has to come before the static_cast, which checks nothing itself.
    if (!m || m->GetType() != CMT_Observation) continue;
    const auto* obs = static_cast<const CColumnMappingObservation*>(m.get());
    // The first mapping with the name decides; later ones are not added to it.
    if (obs->sObsName == name) return (int)obs->pairs.size();
  }
  return 0;
}
