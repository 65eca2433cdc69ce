#pragma once
// Opening and closing of the files a simulation writes (the simulation
// output, the simulation tables and the plot output), in one place.
#include <string>

#include "driver/Utilities.h"

// Opens path for writing (an existing file is emptied) into `file`, closing
// what it held before; a file that cannot be opened raises the file
// wrapper's exception, which names it.
void OpenSimResultFile(FileHandler& file, const std::string& path);

// Closes `file` when it is open. A write that failed on the way (a full disk,
// a lost device) ends the run with a message that names the file: such a
// file is never left looking complete.
void CloseSimResultFile(FileHandler& file);
