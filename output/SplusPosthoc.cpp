// User tables whose file name begins with "posthoc", read back after the run
// and written into the S-PLUS dump as data frames named after the file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "driver/ResultFile.h"
#include "driver/Utilities.h"
#include "output/SplusDump.h"

namespace splus_dump {

namespace {

// The field as a number; NaN (written NA) when it is empty or not wholly a
// number.
double NumberOrNA(const std::string& field) {
  const char* s = field.c_str();
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s) return std::numeric_limits<double>::quiet_NaN();
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end ? std::numeric_limits<double>::quiet_NaN() : v;
}

}  // namespace

std::string PosthocComponentName(const std::string& tableFile) {
  const size_t dot = tableFile.rfind('.');
  return dot == std::string::npos ? tableFile : tableFile.substr(0, dot);
}

PosthocTable ReadPosthocTable(const std::string& path) {
  PosthocTable t;
  // The table this run wrote, which may still wait for its name.
  std::ifstream in(ResultToRead(path), std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;  // an empty line holds no row
    if (line[0] == '#') {
      std::string names;
      for (size_t i = 1; i < line.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(line[i]))) names += line[i];
      size_t from = 0;
      for (;;) {
        const size_t comma = names.find(',', from);
        t.names.push_back(names.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
      t.values.resize(t.names.size());
      continue;
    }
    // The fields as the table writer quotes them (driver/Utilities.h).
    const std::vector<std::string> fields = SplitCsvLine(line);
    t.repl.push_back(std::atoi(fields[0].c_str()));
    for (int l = 0; l < 5; ++l)
      t.ids[l].push_back(l + 1 < static_cast<int>(fields.size()) ? fields[l + 1] : "");
    // Every column gets one entry per row, so that a short row cannot shift
    // later rows' values up: a field the row lacks is NA. Fields beyond the
    // header's columns have no column to go to.
    for (size_t k = 6; k < t.values.size(); ++k)
      t.values[k].push_back(k < fields.size() ? NumberOrNA(fields[k])
                                              : std::numeric_limits<double>::quiet_NaN());
  }
  return t;
}

void OutputSplus_Posthoc(FILE* f, int level, int pass, int& written,
                         const std::string& tableFile) {
  const std::string name = FixupStringForSPlus(PosthocComponentName(tableFile).c_str());
  if (pass == kNames) {
    Separator(f, written);
    std::fprintf(f, "\"%s\"", name.c_str());
    return;
  }
  const PosthocTable t = ReadPosthocTable(tableFile);
  std::fputs(Indent(level), f);
  Separator(f, written);
  std::fprintf(f, "\"%s\" = data.frame(\n", name.c_str());
  const char* in = Indent(level + 1);
  for (int l = 0; l < 5; ++l) {
    std::fprintf(f, "%s%s ID%d = as.character(c(", in, l ? "," : " ", l + 1);
    for (size_t r = 0; r < t.ids[l].size(); ++r)
      std::fprintf(f, "%s%s", r ? ", " : "", Quoted(t.ids[l][r]).c_str());
    std::fputs("))\n", f);
  }
  size_t K = 0;
  for (size_t j = 6; j < t.values.size(); ++j) K = std::max(K, t.values[j].size());
  for (size_t j = 6; j < t.names.size(); ++j) {
    std::fprintf(f, "%s, %s = c(", in, Quoted(t.names[j]).c_str());
    for (size_t r = 0; r < K; ++r)
      std::fprintf(f, "%s%s", r ? ", " : "",
                   r < t.values[j].size() ? Num("%.15g", t.values[j][r]).c_str() : "NA");
    std::fputs(")\n", f);
  }
  std::fprintf(f, "\t\t\t) # end of %s\n", name.c_str());
}

}  // namespace splus_dump
