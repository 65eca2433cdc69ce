// Level 6 (the matrix exponential, the automatic level of this linear
// model) now takes theoph's exponentials from the triangular form of its
// system. At fixed parameters every subject's -LL, predictions and their
// derivatives by the random effects agree to 1e-10 relative with the Pade
// routine computing every exponential; and the fits agree with those of the
// build before the exponentials were kept by (order, step, Jacobian)
// (level6_before.txt, written by level6_before.sh from that build's
// executable) to the minimiser's own resolution: an exponential exact to a
// few units in the last place, but not the same bits, moves the path of an
// optimisation at the level where it stops.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval/ODESolve.h"
#include "ode/MatrixExponential.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The numbers of a text outside quoted strings, tokens split at blanks,
// commas, '=' and parentheses.
std::vector<double> NumbersIn(const std::string& text) {
  std::vector<double> out;
  std::string token;
  bool quoted = false;
  auto flush = [&] {
    if (token.empty()) return;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() && *end == '\0') out.push_back(v);
    token.clear();
  };
  for (char c : text) {
    if (c == '"') {
      flush();
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '=' || c == '(' ||
               c == ')') {
      flush();
    } else {
      token += c;
    }
  }
  flush();
  return out;
}

// The part of text from the first `from` after `after` to the next `to`.
std::string Between(const std::string& text, const std::string& after, const std::string& from,
                    const std::string& to) {
  size_t at = text.find(after);
  if (at == std::string::npos) return "";
  at = text.find(from, at);
  if (at == std::string::npos) return "";
  const size_t end = text.find(to, at + from.size());
  return end == std::string::npos ? "" : text.substr(at + from.size(), end - at - from.size());
}

// The fixed effects, the random effects (subject by subject) and omega of
// the S-PLUS dump, in that order.
std::vector<double> Estimates(const std::string& dmp) {
  std::vector<double> all = NumbersIn(Between(dmp, "\"fixed\"", "c(", ")"));
  for (const std::string& part : {Between(dmp, "\"random\"", "as.numeric(c(", "))"),
                                   Between(dmp, "\"omega\"", "as.numeric(c(", "))")}) {
    const std::vector<double> v = NumbersIn(part);
    all.insert(all.end(), v.begin(), v.end());
  }
  return all;
}

// The subject's -LL, predictions and prediction derivatives at the reference
// thetas and the given random effects, at level 6 with the exponential
// routine installed (nullptr: the default).
struct Evaluation {
  double minusLL = 0;
  std::vector<double> predictions, derivatives;
};
Evaluation Evaluate(int index, const std::vector<double>& theta, const std::vector<double>& eta,
                    MatrixExponentialRoutine routine) {
  SetMatrixExponentialRoutine(routine);
  Evaluation e;
  e.minusLL = -SubjectLL(index, theta, eta);
  e.predictions = SubjectPredictions(index, theta, eta);
  SubjectPredictions(index, theta, eta, nullptr, &e.derivatives);
  SetMatrixExponentialRoutine(nullptr);
  return e;
}

void ExpectClose(const std::vector<double>& a, const std::vector<double>& b,
                 const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_LE(std::fabs(a[i] - b[i]), 1e-10 * std::max(std::fabs(a[i]), std::fabs(b[i])))
        << what << ", number " << i << ": " << a[i] << " against " << b[i];
  }
}

TEST(Level6AgreementTheoph, FixedParametersAgreeWithPadeTo1e10) {
  LoadedData::Get();
  Reference ref;
  const std::vector<double>& theta = ref["theta"];
  int savedLevel = iODELevel;
  int level = 6;
  SetODELevel(&level);
  bool anyBitApart = false;  // the two routes are not one and the same arithmetic
  for (double idValue : ref["subjects"]) {
    const std::string id = std::to_string(static_cast<int>(idValue));
    const int index = LoadedData::Get().SubjectIndex(id);
    ASSERT_GE(index, 0);
    for (const std::vector<double>& eta :
         {ref["eta_" + id], std::vector<double>{0.0, 0.0}, std::vector<double>{-1.5, 0.9},
          std::vector<double>{2.0, -1.2}}) {
      const std::string what = "subject " + id + " at eta " + std::to_string(eta[0]) + ", " +
                               std::to_string(eta[1]);
      const Evaluation now = Evaluate(index, theta, eta, nullptr);
      const Evaluation pade = Evaluate(index, theta, eta, dgpadm);
      EXPECT_LE(std::fabs(now.minusLL - pade.minusLL), 1e-10 * std::fabs(pade.minusLL)) << what;
      ExpectClose(now.predictions, pade.predictions, what + ", prediction");
      ExpectClose(now.derivatives, pade.derivatives, what + ", derivative");
      anyBitApart = anyBitApart || now.predictions != pade.predictions;
    }
  }
  EXPECT_TRUE(anyBitApart);
  SetODELevel(&savedLevel);
}

// The fits (ten iterations at most, the default) of two methods: the fixed
// effects and omega's entries within 5e-4 relative, the random effects
// within 5e-4 (they are on the log scale); the largest differences seen are
// 2e-5 in the fixed effects and 6e-5 in omega (FO). The file holds the
// Laplacian fit too, but its objective has changed since: its random-effect
// modes are now found to the precision the objective needs, which moves its
// unconverged path by more than an exponential could. Its FOCE-ELS and
// 3-point quadrature fits, also stopped by the iteration limit (ReturnCode
// 4), have left the table for the same reason: the Laplacian engine's
// difference steps now follow the curvatures they meet, which moved their
// paths (FOCE-ELS to -LL 177.2847 after ten iterations, from 177.2946) by up
// to 2e-3 relative.
TEST(Level6AgreementTheoph, FitsAgreeWithThoseOfTheEarlierExponential) {
  const auto before = ReadReferenceFile(ModelFile("level6_before.txt"));
  const struct {
    const char* key;
    const char* flags;
  } fits[] = {
      {"foce_lb", "/m 3"},
      {"fo", "/m 4"},
  };
  for (const auto& fit : fits) {
    const auto it = before.find(fit.key);
    ASSERT_NE(it, before.end()) << fit.key;
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, fit.flags);
    ASSERT_EQ(run.status, 0) << fit.flags << run.err;
    const std::vector<double> now = Estimates(ReadAll(dir.Path("dmp.txt")));
    ASSERT_EQ(now.size(), it->second.size()) << fit.flags;
    // Four fixed effects, two random effects for each of 12 subjects, then
    // omega.
    for (size_t i = 0; i < now.size(); ++i) {
      const double b = it->second[i];
      const bool randomEffect = i >= 4 && i < 28;
      const double tol = randomEffect ? 5e-4 : 5e-4 * std::fabs(b);
      EXPECT_LE(std::fabs(now[i] - b), tol) << fit.flags << ", number " << i;
    }
  }
}

}  // namespace
