// The configurable entry points of the engine tests' model.
#include "tests/engine/StubModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ModelAPI.h"

// Gives the engine a model whose answers come from one global configuration, so a test changes
// what the engine sees by assigning to stubModel before it calls in. Nothing is cached: counts,
// names and maps are read from the configuration at each call. The packing, unpacking and
// typical-magnitude functions share one slot layout, and GetLL adds the configured contribution of
// an observation to the caller's sum.
StubModelConfig stubModel;

namespace {
// The terminator is written first, so an index out of range yields an empty name. The copy is not
// bounded: out must have room for the longest configured name and its terminator.
void CopyName(const std::vector<std::string>& names, const int* i, char* out) {
  out[0] = '\0';
  if (*i >= 0 && *i < (int)names.size()) std::strcpy(out, names[(std::size_t)*i].c_str());
}
// The pointer refers to the configuration's own string, so it lasts only until a test changes that
// list of names.
const char* NameOf(const std::vector<std::string>& names, const int* i) {
  return *i >= 0 && *i < (int)names.size() ? names[(std::size_t)*i].c_str() : "";
}
}  // namespace

extern "C" {
// The names include the residual-error parameters, so these are subtracted: three names with
// nError = 1 give 2.
int GetNFixef() { return (int)stubModel.fixefNames.size() - stubModel.nError; }
int GetNError() { return stubModel.nError; }
int GetNTheta() { return stubModel.NTheta(); }
int GetNRanef3() { return stubModel.multiLevelRanef; }
int MultiLevelRanef() { return stubModel.multiLevelRanef; }
int GetNRanef5() { return (int)stubModel.ranefNames.size(); }
int AllowGaussianFit() { return stubModel.allowGaussian; }
int GetNumObservations() { return (int)stubModel.obsNames.size(); }
int GetNderiv() { return stubModel.jacobianInfo >= 0 ? 1 : 0; }
void GetFixefName(int* i, char* name) { CopyName(stubModel.fixefNames, i, name); }
void GetRanef5Name(int* i, char* name) { CopyName(stubModel.ranefNames, i, name); }
const char* GetObsSigmaName(int* i) { return NameOf(stubModel.obsSigmaNames, i); }
const char* GetObservationName(int* i) { return NameOf(stubModel.obsNames, i); }
// Frozen entries are copied too, but not counted: a map of {0, -1, 1} writes three values and
// reports 2.
void GetFixefErrToThetaMap(int* iaTheta, int* nth) {
  for (std::size_t k = 0; k < stubModel.thetaMap.size(); ++k) iaTheta[k] = stubModel.thetaMap[k];
  *nth = stubModel.NTheta();
}
void GetNSeqOmega(int* n) { *n = (int)stubModel.sequences.size(); }
// Sequences are numbered from 1, unlike the names above; a number out of range gives 0 and 0.
void GetOmegaSequenceInfo(int* iSeq, int* nEta, int* nSame) {
  *nEta = 0;
  *nSame = 0;
  if (*iSeq >= 1 && *iSeq <= (int)stubModel.sequences.size()) {
    *nEta = stubModel.sequences[(std::size_t)*iSeq - 1].first;
    *nSame = stubModel.sequences[(std::size_t)*iSeq - 1].second;
  }
}
void GetPackedIndexRanCov(int* i, int* j, int* index) {
  auto it = stubModel.packedIndex.find({*i, *j});
  *index = it == stubModel.packedIndex.end() ? -1 : it->second;
}
// With three thetas, slots 0 and 1 take th[0] and th[1], slot 2 takes *sv, and omega follows by
// packedIndex. Omega is stored by columns, so with *ld = 2 element (1, 1) is om[3].
void PackParameters1(double* th, double* om, double* sv, double* pack, int* ld, int* nPack) {
  *nPack = stubModel.nPack;
  if (!stubModel.packForReal) {
    for (int k = 0; k < stubModel.nPack; ++k) pack[k] = k;
    return;
  }
  const int nt = stubModel.NTheta();
  for (int k = 0; k + 1 < nt; ++k) pack[k] = th[k];
  if (nt > 0) pack[nt - 1] = *sv;
  for (const auto& e : stubModel.packedIndex)
    pack[e.second] = om[e.first.first + e.first.second * *ld];
}
// th[nt - 1] and omega elements absent from packedIndex keep their old values.
void UnpackParameters1(double* th, double* om, double* sv, double* pack, int* ld, int*) {
  if (!stubModel.packForReal) return;
  const int nt = stubModel.NTheta();
  for (int k = 0; k + 1 < nt; ++k) th[k] = pack[k];
  if (nt > 0) *sv = pack[nt - 1];
  for (const auto& e : stubModel.packedIndex)
    om[e.first.first + e.first.second * *ld] = pack[e.second];
}
void TypXParameters1(double* th, double* om, double* sv, double* pack, int* ld, int* nPack) {
  PackParameters1(th, om, sv, pack, ld, nPack);
  if (!stubModel.packForReal) return;
  // The floor keeps a parameter at 0 from having magnitude 0: -2.5 becomes 2.5, 0 becomes 0.01.
  for (int k = 0; k < *nPack; ++k) pack[k] = std::fabs(pack[k]) > 0.01 ? std::fabs(pack[k]) : 0.01;
}
void GetThetaLimits(double* low, double* high) {
  for (std::size_t k = 0; k < stubModel.thetaLow.size(); ++k) low[k] = stubModel.thetaLow[k];
  for (std::size_t k = 0; k < stubModel.thetaHigh.size(); ++k) high[k] = stubModel.thetaHigh[k];
}
// Adds to *dLL instead of setting it, so the caller must start the sum; pnObs may be null.
void GetLL(int, double* dLL, double*, double*, double*, int* pnObs, double, const char*,
           double value, int) {
  *dLL += value == stubModel.nanAtObservation ? std::nan("") : stubModel.llPerObservation;
  if (pnObs) ++*pnObs;
}
double GetObsSigma(int* i) {
  return *i >= 0 && *i < (int)stubModel.obsSigma.size() ? stubModel.obsSigma[(std::size_t)*i] : 0;
}
int GetNcfmacro() { return stubModel.ncfmacro; }
bool IsOK() { return stubModel.evaluationOk; }
void GetMaxODELevel(int*, int* piMaxODELevel) { *piMaxODELevel = 2; }
void GetJacobianInfo(int*, int* piJacobianInfo) { *piJacobianInfo = stubModel.jacobianInfo; }
}
