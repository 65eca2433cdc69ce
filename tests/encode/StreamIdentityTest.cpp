// The encoded streams and start-up files of the bundled example and of
// generated sets, against fingerprints recorded before the input was made
// linear-time (fixtures/stream_fingerprints.txt): the speed work must not
// change a byte. The same inputs with CRLF and CR-only line ends must give
// the same bytes as with LF.
#include <fstream>
#include <map>
#include <sstream>

#include "bench/GenPkData.h"
#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::uint64_t Hash(const std::string& text) {
  return gendata::Fingerprint(
      reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// One line: stream sizes and fingerprints, the start-up files' fingerprints
// and the subject count.
std::string Fingerprints(const InputRun& run) {
  std::ostringstream out;
  out << tarvex.stream1.nBytes << ' '
      << gendata::Fingerprint(tarvex.stream1.byteBuf, tarvex.stream1.nBytes)
      << ' ' << tarvex.stream2.nBytes << ' '
      << gendata::Fingerprint(tarvex.stream2.byteBuf, tarvex.stream2.nBytes)
      << ' ' << Hash(run.File("IniCovr.txt")) << ' '
      << Hash(run.File("IniCarry.txt")) << ' '
      << Hash(run.File("MultCovr.txt")) << ' ' << nid5;
  return out.str();
}

std::map<std::string, std::string> Recorded() {
  std::map<std::string, std::string> out;
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) +
                   "/tests/encode/fixtures/stream_fingerprints.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    out[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return out;
}

Inputs BundledExample() {
  const std::string dir = std::string(TARVEX_SOURCE_DIR) + "/examples/";
  Inputs in;
  in.cols1 = ReadFile(dir + "cols.txt");
  in.data1 = ReadFile(dir + "data.csv");
  return in;
}

Inputs MixedInputs() {
  const gendata::MixedSet set = gendata::MixedData(600, 7);
  Inputs in;
  in.cols1 = set.mainColumns;
  in.data1 = set.mainData;
  in.cols2 = set.dosingColumns;
  in.data2 = set.dosingData;
  in.sort = true;
  return in;
}

Inputs PlainInputs() {
  Inputs in;
  in.cols1 = gendata::PlainColumns();
  in.data1 = gendata::PlainData(400, 10, 11);
  return in;
}

// The same text with every LF replaced by the given line end.
std::string WithLineEnds(const std::string& text, const char* end) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += end;
    else
      out += c;
  }
  return out;
}

TEST(StreamIdentity, StreamsMatchTheRecordedFingerprints) {
  const std::map<std::string, std::string> recorded = Recorded();
  const struct {
    const char* name;
    Inputs (*inputs)();
  } cases[] = {{"bundled", BundledExample},
               {"mixed", MixedInputs},
               {"plain", PlainInputs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputRun run(c.inputs());
    const auto it = recorded.find(c.name);
    EXPECT_TRUE(it != recorded.end() && Fingerprints(run) == it->second)
        << "computed: " << c.name << ' ' << Fingerprints(run);
  }
}

TEST(StreamIdentity, CrlfAndCrOnlyLineEndsReadAsLf) {
  Inputs lf = MixedInputs();
  // Comments in the column definitions end at the line end too.
  lf.cols1 = "# main dataset\n" + lf.cols1 + "# end\n";
  lf.data1 = "# generated\n" + lf.data1;
  std::string reference;
  {
    InputRun run(lf);
    reference = Fingerprints(run);
  }
  for (const char* end : {"\r\n", "\r"}) {
    SCOPED_TRACE(end[1] ? "CRLF" : "CR");
    Inputs in = lf;
    for (std::string* text :
         {&in.cols1, &in.data1, &in.cols2, &in.data2})
      *text = WithLineEnds(*text, end);
    InputRun run(in);
    EXPECT_EQ(Fingerprints(run), reference);
    EXPECT_EQ(tarvex.rd1.nRow, (int)std::count(lf.data1.begin(),
                                               lf.data1.end(), '\n') - 2);
  }
}

}  // namespace
