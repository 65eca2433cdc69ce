#pragma once
// Large input buffers (the data file's text, the cell offsets and values,
// the event streams) are touched once, page after page. Each first touch of
// a page costs a fault, and a file of millions of rows touches hundreds of
// thousands of pages: where the system offers large pages on request, the
// buffers ask for them, so that one fault maps 512 small pages' worth.
#include <cstddef>
#include <vector>

// Asks for large pages over the whole large-page-aligned part of the n bytes
// at p, a buffer from the allocator (nothing for a buffer smaller than one
// large page, or where the request is unknown). Only the cost of the first
// touch changes.
void AdviseLargePages(const void* p, size_t n);
// The same for a whole mapping of our own (p page-aligned): the advice
// covers all of it, so that the mapping stays whole and can still be
// remapped to a larger size.
void AdviseLargePagesForMapping(void* p, size_t n);

// Room for n elements in v, with large pages asked for when it is large.
template <class T>
void ReserveLarge(std::vector<T>& v, size_t n) {
  v.reserve(n);
  AdviseLargePages(v.data(), v.capacity() * sizeof(T));
}
