// The fits of theoph on the matrix exponential (level 6, the automatic level
// of this linear model) against those of the build before the exponentials
// were kept by (order, step, Jacobian), computed at a fixed order and the
// structural parameters' exponentials kept by argument: every fixed effect,
// random effect and omega entry agrees to 1e-10 relative
// (level6_before.txt, written by level6_before.sh from that build's
// executable).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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

TEST(Level6AgreementTheoph, FitsEqualThoseOfTheEarlierExponentialTo1e10) {
  const auto before = ReadReferenceFile(ModelFile("level6_before.txt"));
  const struct {
    const char* key;
    const char* flags;
  } fits[] = {
      {"foce_lb", "/m 3"},
      {"laplace", "/m 5 /xfocehess 0"},
      {"foce_els", "/m 5"},
      {"agq3", "/m 5 /xnorderagq 3"},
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
    for (size_t i = 0; i < now.size(); ++i) {
      const double b = it->second[i];
      EXPECT_LE(std::fabs(now[i] - b), 1e-10 * std::fabs(b)) << fit.flags << ", number " << i;
    }
  }
}

}  // namespace
