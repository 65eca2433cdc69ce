#pragma once
// A data file read whole into one block (one pass of the C library instead
// of one call per character), between two NULs: the block becomes the
// dataset's cell texts. Its lines are then cut in place: LF, CRLF and CR
// alone end a line, and the end is overwritten by a NUL, so a line is a C
// text without its end and without a copy.
#include <cstdio>

#include "data/CellTexts.h"

class LineSource {
 public:
  // Reads the whole file; a UTF-8 byte-order mark at its start is skipped.
  LineSource(FILE* f, long long sizeHint);
  // The next line, NUL-terminated in the block; null after the last.
  char* Next() {
    if (at_ >= end_) return nullptr;
    char* const start = block_.text.get() + at_;
    char* const end = block_.text.get() + end_;
    char* q = start;
    while (q < end && *q != '\n' && *q != '\r') ++q;
    at_ = (size_t)(q - block_.text.get());
    if (q < end) at_ += (*q == '\r' && q + 1 < end && q[1] == '\n') ? 2 : 1;
    *q = '\0';
    return start;
  }
  size_t OffsetOf(const char* p) const {
    return (size_t)(p - block_.text.get());
  }
  CellTexts::Block& Block() { return block_; }
  // Whether the file holds a NUL byte, which would cut its line short; the
  // line (counted from 1 like the reader counts them) and the column of the
  // first one.
  bool FindNul(int& line, int& column) const;
  // Whether the file, whose lines end in line feeds, holds a carriage
  // return that no line feed follows: it would end a line there, cutting
  // the line in two. The line (counted as the reader counts them) and the
  // column of the first one. A file whose every line ends in a carriage
  // return alone (an old Mac text) has none.
  bool FindLoneCarriageReturn(int& line, int& column) const;

 private:
  CellTexts::Block block_;
  size_t at_ = 1;
  size_t end_ = 1;
  size_t begin_ = 1;  // where the text starts (after a byte-order mark)
};
