/*
 * Turns the content of a plot input into a PlotInput, or into false and a message naming the field
 * at fault. The two entry points differ only in the reader they build: one takes fields from raw
 * bytes, the other from blank-separated words. ParseFields is a template over the reader and asks
 * for the fields in file order. The reader's position is the only state that links one read to the
 * next, so the order of these calls is the format itself. The first failure ends the parse.
 */
#include "modes/PlotInput.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "data/TextScan.h"

namespace {

// Entries are counted from 0 in the code and from 1 in messages: k = 0 is reported as entry 1.
std::string FixefField(const char* what, long long k) {
  return std::string("the ") + what + " of fixed-effect entry " +
         std::to_string(k + 1);
}
std::string RequestField(long long k) {
  return "the name of requested variable " + std::to_string(k + 1);
}
std::string SweepField(long long k) {
  return "sweep value " + std::to_string(k + 1);
}

// The result is false in every case, so that a caller can store the message and leave in one
// return statement.
bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

bool CheckRequests(long long n, std::string& error) {
  if (n < 0)
    return Fail(error, "the number of requested variables is negative (" +
                           std::to_string(n) + ")");
  if (n > kPlotMaxRequests)
    return Fail(error, std::to_string(n) + " variables are requested; at most " +
                           std::to_string(kPlotMaxRequests) +
                           " can be plotted");
  return true;
}

// A count read from the file: not negative, and no more entries than the
// rest of the file can hold.
bool CheckCount(long long n, std::size_t capacity, const std::string& field,
                std::string& error) {
  // This test has to come before the cast below: -1 as unsigned is a huge number and would be
  // reported as too many entries instead of as negative.
  if (n < 0)
    return Fail(error, field + " is negative (" + std::to_string(n) + ")");
  if (static_cast<unsigned long long>(n) > capacity)
    return Fail(error, field + " (" + std::to_string(n) +
                           ") is more than the rest of the file can hold");
  return true;
}

// Both forms can carry infinities and NaNs, the binary one as bit patterns, the text one as words
// such as "inf" or "nan".
bool CheckFinite(double v, const std::string& field, std::string& error) {
  if (std::isfinite(v)) return true;
  return Fail(error, field + " is not a finite number");
}

// ---- binary form ----

class ByteReader {
 public:
  // The least bytes of a fixed-effect entry (an empty name and a double)
  // and of a sweep value.
  static constexpr std::size_t kFixefEntry = 1 + 8, kSweepEntry = 8;

  explicit ByteReader(const std::string& bytes) : bytes_(bytes) {}
  // Every read compares its size with this before it moves pos_, so pos_ never passes the end and
  // the unsigned subtraction cannot wrap.
  std::size_t Left() const { return bytes_.size() - pos_; }

  bool Int(long long& v, const std::string& field, std::string& error) {
    if (Left() < 4) return Short(field, error);
    // Built from the lowest byte up, so the result doesn't depend on the machine's byte order: 01
    // 02 00 00 gives 1 + 2 * 256 = 513.
    std::uint32_t u = 0;
    for (int b = 0; b < 4; ++b)
      u |= static_cast<std::uint32_t>(Byte(pos_ + b)) << (8 * b);
    pos_ += 4;
    std::int32_t i;
    // Copies the bits unchanged into a signed number: FF FF FF FF becomes -1, which the count
    // checks can then refuse.
    std::memcpy(&i, &u, sizeof i);
    v = i;
    return true;
  }
  bool Double(double& v, const std::string& field, std::string& error) {
    if (Left() < 8) return Short(field, error);
    std::uint64_t u = 0;
    for (int b = 0; b < 8; ++b)
      u |= static_cast<std::uint64_t>(Byte(pos_ + b)) << (8 * b);
    pos_ += 8;
    std::memcpy(&v, &u, sizeof v);
    return CheckFinite(v, field, error);
  }
  bool Name(std::string& s, const std::string& field, std::string& error) {
    if (Left() < 1) return Short(field, error);
    // One byte gives 0 to 255, so a name from this form is below kPlotMaxNameBytes without a test.
    // A length of 0 is accepted as an empty name.
    const std::size_t n = Byte(pos_);
    if (Left() < 1 + n) return Short(field, error);
    s.assign(bytes_, pos_ + 1, n);
    pos_ += 1 + n;
    return true;
  }
  // A count of entries that take at least `entryBytes` bytes each.
  bool Count(long long& n, std::size_t entryBytes, const std::string& field,
             std::string& error) {
    // Int runs first, so Left() no longer includes the count's own four bytes. With 20 bytes left
    // and 9 per entry, 20 / 9 allows at most 2 entries.
    return Int(n, field, error) &&
           CheckCount(n, Left() / entryBytes, field, error);
  }

 private:
  unsigned Byte(std::size_t i) const {
    // Plain char may be signed; without the cast a byte of FF could widen to -1 and set all the
    // higher bits of the assembled number.
    return static_cast<unsigned char>(bytes_[i]);
  }
  bool Short(const std::string& field, std::string& error) {
    return Fail(error, "the file ends before " + field);
  }
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// ---- text form ----

class WordReader {
 public:
  // The least characters of a fixed-effect entry ("a 1 ") and of a sweep
  // value ("1 ").
  static constexpr std::size_t kFixefEntry = 4, kSweepEntry = 2;

  // Reads from `start` on (past a byte-order mark).
  WordReader(const std::string& text, std::size_t start)
      : text_(text), pos_(start) {}

  bool Word(std::string& w, const std::string& field, std::string& error) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    if (pos_ == text_.size())
      return Fail(error, "the file ends before " + field);
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    w.assign(text_, start, pos_ - start);
    return true;
  }
  bool Int(long long& v, const std::string& field, std::string& error) {
    std::string w;
    if (!Word(w, field, error)) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    v = std::strtoll(w.c_str(), &end, 10);
    // A word like "12.5" stops the conversion at the point, so *end is not the terminator. The int
    // limits keep the range the same as in the binary form where int has 32 bits.
    if (*end != '\0' || errno != 0 || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
      return Fail(error, field + " is not a whole number: '" + w + "'");
    return true;
  }
  bool Double(double& v, const std::string& field, std::string& error) {
    std::string w;
    if (!Word(w, field, error)) return false;
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    if (end == w.c_str() || *end != '\0')
      return Fail(error, field + " is not a number: '" + w + "'");
    // A word too large for a double, such as "1e999", converts to infinity and is refused here.
    return CheckFinite(v, field, error);
  }
  bool Name(std::string& w, const std::string& field, std::string& error) {
    if (!Word(w, field, error)) return false;
    if (w.size() >= static_cast<std::size_t>(kPlotMaxNameBytes))
      return Fail(error, field + " is " + std::to_string(w.size()) +
                             " bytes long; names must be shorter than " +
                             std::to_string(kPlotMaxNameBytes) + " bytes");
    return true;
  }
  // A count of entries that take at least `entryChars` characters each
  // (a word and the blank after it).
  bool Count(long long& n, std::size_t entryChars, const std::string& field,
             std::string& error) {
    // The bound is deliberately loose: 10 characters left at 2 per value allow 10 / 2 + 1 = 6. A
    // count slightly too high passes and fails later, when the words run out.
    return Int(n, field, error) &&
           CheckCount(n, (text_.size() - pos_) / entryChars + 1, field, error);
  }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
           c == '\v';
  }
  const std::string& text_;
  std::size_t pos_ = 0;
};

// The fields of either form, in their order.
template <class Reader>
bool ParseFields(Reader& r, PlotInput& input, std::string& error) {
  // Clears what an earlier parse left. After a failure, input keeps the fields read up to that
  // point, so callers must go by the return value.
  input = PlotInput();
  long long n = 0;
  if (!r.Count(n, Reader::kFixefEntry, "the number of fixed-effect entries",
               error))
    return false;
  for (long long k = 0; k < n; ++k) {
    std::string name;
    double value = 0;
    if (!r.Name(name, FixefField("name", k), error) ||
        !r.Double(value, FixefField("value", k), error))
      return false;
    input.fixefs.emplace_back(name, value);
  }
  // Read with Int, not Count, because CheckRequests already sets a small fixed limit; zero
  // requests are accepted.
  if (!r.Int(n, "the number of requested variables", error) ||
      !CheckRequests(n, error))
    return false;
  for (long long k = 0; k < n; ++k) {
    std::string name;
    if (!r.Name(name, RequestField(k), error)) return false;
    input.requests.push_back(name);
  }
  if (!r.Count(n, Reader::kSweepEntry, "the number of sweep values", error))
    return false;
  // The size is set before the values are read, which relies on Count having bounded n: a corrupt
  // count cannot demand memory far beyond the file's own size.
  input.sweep.resize(static_cast<std::size_t>(n));
  for (long long k = 0; k < n; ++k)
    if (!r.Double(input.sweep[k], SweepField(k), error)) return false;
  // The number must be present and whole, but its value is not used, and nothing after it is read.
  // A file cut off after the last sweep value is thus refused.
  long long closing = 0;
  return r.Int(closing, "the closing number", error);
}

}  // namespace

bool ParsePlotInputBinary(const std::string& bytes, PlotInput& input,
                          std::string& error) {
  ByteReader r(bytes);
  return ParseFields(r, input, error);
}

bool ParsePlotInputText(const std::string& text, PlotInput& input,
                        std::string& error) {
  // A mark left in place would become part of the first word, and the entry count would not parse
  // as a number.
  WordReader r(text, ByteOrderMarkSize(text));
  return ParseFields(r, input, error);
}
