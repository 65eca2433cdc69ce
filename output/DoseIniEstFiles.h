#pragma once
// Line writers of "doses.csv" and "iniest.csv" (used by their writers while
// the file is open; each writes one line, and does nothing when no file is
// open; a dose line is flushed with the rest of its subject's, an iniest.csv
// line at once).
void PrintDoseFileHeader();
// The dose row of the subject being run, at the latest event time, with the
// stripping dose in force.
void PrintDoseFileLine(const char* dosePoint, double amount, double rate, long path);
void PrintIniEstFileHeader();
void PrintIniEstFileLine(const char* name, double low, double initial, double high);
