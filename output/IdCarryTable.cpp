// "IdCarry.csv": the initial carried values of "IniCarry.txt", one row per
// subject group and one column per carried name.
#include <cstdio>
#include <string>
#include <vector>

#include "MUtil.h"
#include "driver/ResultFile.h"
#include "driver/TarvexOptimization.h"
#include "driver/Utilities.h"
#include "output/SixStringRecord.h"

void TarvexOptimization::OutputIdCarryTable() const {
  SixStringReader in("IniCarry.txt");
  if (!in.IsOpen()) return;
  ResultFile file("IdCarry.csv", ResultFile::Staged);
  std::FILE* out = file.fp();

  // The header needs every name, in order of first appearance, before any row can be written, so
  // the file is read twice.
  std::vector<std::string> names;
  SixStringRecord r;
  while (in.Next(r))
    if (Member(r.name, names) < 0) names.push_back(r.name);

  std::fputs("id1,id2,id3,id4,id5", out);
  for (const std::string& name : names) std::fprintf(out, ",%s", CsvField(name).c_str());
  std::fputs("\n", out);

  in.Rewind();
  bool inHand = in.Next(r);
  while (inHand) {
    // A copy, since the inner loop overwrites r and leaves in it the first record of the next
    // group, which starts the next row.
    const SixStringRecord row = r;
    std::vector<double> values(names.size(), MISSING_VALUE);
    while (inHand && r.SameSubject(row)) {
      const int k = Member(r.name, names);
      // A name repeated within a group keeps its last value; a name the group lacks stays
      // MISSING_VALUE and gives an empty cell.
      if (k >= 0) values[k] = r.value;
      inHand = in.Next(r);
    }
    for (int l = 0; l < 5; ++l)
      std::fprintf(out, "%s%s", l ? "," : "", CsvQuoted(row.ids[l]).c_str());
    for (double v : values) {
      if (v == MISSING_VALUE)
        std::fputs(",", out);
      else
        std::fprintf(out, ",%g", v);
    }
    std::fputs("\n", out);
  }
  file.Close();
}
