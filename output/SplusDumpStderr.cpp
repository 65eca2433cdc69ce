// The S-PLUS dump's standard-error components: the covariance of the fixed
// effects and error terms, the standard errors of omega, and the covariance,
// correlation and inverse of every parameter of the standard-error table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "output/MatrixInvert.h"
#include "output/OutputRoutines.h"
#include "output/SplusDump.h"

namespace splus_dump {

namespace {

// The covariance of all table parameters, their standard errors, and the
// inverse of the kept parameters' covariance spread back to full size.
struct Vcv {
  int n = 0;
  std::vector<std::string> names;
  std::vector<double> C, sd, inverse;  // C and inverse: (i, j) at i n + j
  bool inverted = false;
};

Vcv ComputeVcv(const Dump& d) {
  Vcv v;
  std::vector<int> positions;
  d.c.state->GetIaStderrIndex(d.c.nFixef, d.c.nRanef5, d.c.nError, positions, v.names);
  const int n = v.n = static_cast<int>(positions.size());
  const int np = d.c.nPack;
  auto table = [&](int p, int q) {
    return StderrTableCovariance(*d.c.tables, np, d.c.block, p, q);
  };
  v.C.assign(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) v.C[i * n + j] = table(positions[i], positions[j]);

  v.sd.assign(n, 0.0);
  std::vector<int> kept;
  for (int i = 0; i < n; ++i) {
    const double c = v.C[i * n + i];
    if (c > 0) {
      v.sd[i] = std::sqrt(c);
      kept.push_back(i);
    }
    // A variance not computed reads as 0: the parameter is dropped, its row
    // and column of the inverse stay 0.
  }
  const int m = static_cast<int>(kept.size());
  std::vector<double> a(static_cast<size_t>(m) * m), inv(static_cast<size_t>(m) * m, 0.0);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < m; ++c) a[r + c * m] = v.C[kept[r] * n + kept[c]];
  double det = 1.0;
  int singular = 1;
  MatrixInvert(m, a.data(), inv.data(), det, singular);
  v.inverted = singular == 0;
  v.inverse.assign(static_cast<size_t>(n) * n, 0.0);
  if (v.inverted)
    for (int r = 0; r < m; ++r)
      for (int c = 0; c < m; ++c) v.inverse[kept[r] * n + kept[c]] = inv[r + c * m];
  return v;
}

}  // namespace

void OutputSplus_varFix(const Dump& d, int level, int pass, int& written) {
  if (pass == kNames) return NameForm(d.f, written, "varFix");
  const int N = d.c.N;
  Matrix m("varFix");
  for (int j = 0; j < N; ++j)
    for (int n = 0; n < N; ++n) m.values.push_back(Num("%.15g", d.c.Cov(n, j)));
  m.nrow = m.ncol = N;
  m.rowNames = m.colNames = FixefErrorNames(N);
  WriteMatrix(d.f, level, written, m);
}

void OutputSplus_omegaSE(const Dump& d, int level, int pass, int& written) {
  if (d.c.state->GetStderrProperties() == 0 || iBootSeed >= 0 || nEta5 <= 0 ||
      d.c.state->nIds <= 1)
    return;
  if (pass == kNames) return NameForm(d.f, written, "omegaSE");
  // The accessor fills as many values as the engine has random effects.
  const int room = std::max(nEta5, global_variables.leneta);
  std::vector<double> se(static_cast<size_t>(room) * room, 0.0);
  std::vector<double> tables(*d.c.tables);
  getomegase(tables.data(), se.data());
  Matrix m("omegaSE");
  for (int k = 0; k < nEta5 * nEta5; ++k) m.values.push_back(Num("%.15g", se[k]));
  m.nrow = m.ncol = nEta5;
  m.byRow = true;
  m.rowNames = m.colNames = EtaNames();
  WriteMatrix(d.f, level, written, m);
}

void OutputSplus_VCV(const Dump& d, int level, int pass, int& written) {
  const Vcv v = ComputeVcv(d);
  if (pass == kNames) {
    NameForm(d.f, written, "Covariance");
    NameForm(d.f, written, "Correlation");
    if (v.inverted) NameForm(d.f, written, "Inverse");
    return;
  }
  const int n = v.n;
  Matrix cov("Covariance"), cor("Correlation"), inv("Inverse");
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double c = v.C[i * n + j];
      cov.values.push_back(Num("%9.8g", c));
      double r = 0;
      if (i == j)
        r = v.sd[i];
      else if (c != 0 && v.sd[i] != 0 && v.sd[j] != 0)
        r = c / (v.sd[i] * v.sd[j]);
      cor.values.push_back(Num("%9.8g", r));
      inv.values.push_back(Num("%9.8g", v.inverse[i * n + j]));
    }
  for (Matrix* m : {&cov, &cor, &inv}) {
    m->nrow = m->ncol = n;
    m->rowNames = m->colNames = v.names;
  }
  WriteMatrix(d.f, level, written, cov);
  WriteMatrix(d.f, level, written, cor);
  if (v.inverted)
    WriteMatrix(d.f, level, written, inv);
  else
    std::fputs("\t\t# failed to invert covariance matrix\n", d.f);
}

}  // namespace splus_dump
