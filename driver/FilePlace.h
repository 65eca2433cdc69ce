#pragma once
// Where a write under a file name lands. A name can be a symbolic link, or a
// chain of them, that leads to a file which does not exist yet (a dangling
// link): a write under the name creates that file, so the file a run writes
// is the end of the chain, not the name.
#include <string>

// The absolute, normalised path of the file that a write under path creates
// or replaces: an existing file's real path; for a name that does not exist,
// the name its symbolic links end at (each relative link target read from
// the link's own folder), normalised, with the links of its existing folders
// resolved. err is 0, or ELOOP when the links go round (or past 40 links);
// the path is then path itself, normalised.
std::string WrittenPlace(const std::string& path, int& err);
