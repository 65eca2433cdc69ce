#pragma once
// A data file whose names line gives one name to two columns or more: a
// mapping of that name reads the last of them alone, and the others go
// unread, whichever the user meant.
class CReadData;

// Ends the run (status 1) when a name that the column definitions read (the
// column of a statement, its BQL flags, rate, duration or row filter, or a
// column that the block of an ss() or addl() statement reads) stands more
// than once in the data file's names line: one Error per such name, naming
// it, the file and its positions. A repeated name that no statement reads
// is warned about, once per name, and the run goes on. Names are compared
// as the mappings find their columns: exactly, letter case included, as the
// names line gives them once its separators and blanks are taken off.
void CheckRepeatedColumnNames(const CReadData& rd);
