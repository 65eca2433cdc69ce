#pragma once
// The cell texts of a dataset: one block of characters that holds every
// text with a NUL after it, and the offset in the block of each cell, in
// row * nCol + column order. The data file's own text is the block (its
// cells are cut out where they stand), so a cell costs the eight bytes of
// its offset rather than a string object and a copy; cells that hold the
// same text may share an offset. The block starts with a NUL, which every
// empty cell uses.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "data/LargeBlocks.h"

class CellTexts {
 public:
  // A block of characters that grows without being zero-filled first.
  struct Block {
    std::unique_ptr<char[]> text;
    size_t size = 0, capacity = 0;
    // Room for at least n more characters.
    void Reserve(size_t n) {
      if (capacity - size >= n) return;
      size_t grown = capacity * 2 > size + n ? capacity * 2 : size + n;
      if (grown < 64) grown = 64;
      std::unique_ptr<char[]> larger(new char[grown]);
      AdviseLargePages(larger.get(), grown);
      if (size > 0) std::memcpy(larger.get(), text.get(), size);
      text.swap(larger);
      capacity = grown;
    }
  };

  CellTexts() { clear(); }
  CellTexts(const CellTexts&) = delete;
  CellTexts& operator=(const CellTexts&) = delete;

  size_t size() const { return at_.size(); }
  bool empty() const { return at_.empty(); }
  const char* c_str(size_t i) const { return block_.text.get() + at_[i]; }
  std::string_view operator[](size_t i) const {
    const char* p = c_str(i);
    return std::string_view(p, std::strlen(p));
  }

  // No cells; the block holds only its leading NUL.
  void clear() {
    block_ = Block();
    block_.Reserve(1);
    block_.text[block_.size++] = '\0';
    at_.clear();
  }
  void reserve(size_t cells) {
    at_.reserve(cells);
    AdviseLargePages(at_.data(), at_.capacity() * sizeof(size_t));
  }
  // Takes over a block that begins and ends with a NUL; the cells are then
  // given by their offsets in it (SetOffsets).
  void Adopt(Block&& block) {
    block_ = std::move(block);
    at_.clear();
  }
  // Appends a copy of text (which has no NUL) to the block, without adding
  // a cell; returns its offset.
  size_t Store(std::string_view text) {
    if (text.empty()) return 0;
    block_.Reserve(text.size() + 1);
    const size_t offset = block_.size;
    std::memcpy(block_.text.get() + offset, text.data(), text.size());
    block_.size += text.size();
    block_.text[block_.size++] = '\0';
    return offset;
  }
  // A cell with a copy of text.
  void Add(std::string_view text) { at_.push_back(Store(text)); }
  void AddEmpty() { at_.push_back(0); }
  size_t OffsetOf(size_t i) const { return at_[i]; }
  // Replaces the cells by the texts at the given offsets (the cells of a
  // new block, or a reordering or repetition of the cells held).
  void SetOffsets(std::vector<size_t>&& offsets) { at_ = std::move(offsets); }

 private:
  Block block_;
  std::vector<size_t> at_;
};
