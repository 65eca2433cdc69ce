// Reading a data file into one block and finding a NUL byte in it.
#include "data/DataFileLines.h"

#include <cstring>
#include <string_view>

#include "data/TextScan.h"

LineSource::LineSource(FILE* f, long long sizeHint) {
  // The leading NUL, the text, the closing NUL, and one more place, where
  // the read after the last character finds the end.
  block_.Reserve(1 + (sizeHint > 0 ? (size_t)sizeHint : 0) + 2);
  block_.text[block_.size++] = '\0';
  for (;;) {
    block_.Reserve(2);
    const size_t room = block_.capacity - block_.size - 1;
    const size_t n = std::fread(block_.text.get() + block_.size, 1, room, f);
    if (n == 0) break;
    block_.size += n;
  }
  end_ = block_.size;
  block_.text[block_.size++] = '\0';
  // Spreadsheets and some editors put a byte-order mark before the text.
  begin_ = at_ = 1 + ByteOrderMarkSize(std::string_view(block_.text.get() + 1, end_ - 1));
}

bool LineSource::FindNul(int& line, int& column) const {
  const char* const text = block_.text.get();
  const void* nul = std::memchr(text + begin_, '\0', end_ - begin_);
  if (!nul) return false;
  const size_t at = (size_t)((const char*)nul - text);
  line = 1;
  size_t lineStart = begin_;
  for (size_t i = begin_; i < at; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) {
      ++line;
      lineStart = i + 1;
    }
  }
  column = (int)(at - lineStart) + 1;
  return true;
}

bool LineSource::FindLoneCarriageReturn(int& line, int& column) const {
  const char* const text = block_.text.get();
  if (!std::memchr(text + begin_, '\n', end_ - begin_)) return false;
  line = 1;
  size_t lineStart = begin_;
  for (size_t i = begin_; i < end_; ++i) {
    if (text[i] == '\r' && (i + 1 >= end_ || text[i + 1] != '\n')) {
      column = (int)(i - lineStart) + 1;
      return true;
    }
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return false;
}
