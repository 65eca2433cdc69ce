#pragma once
// What a bootstrap replicate (/boot) that fails leaves: the run ends with its
// error (status 1) and, as long as none of its rows went into BootSubj.csv
// or the bootstrap records, one more line says which replicate it was and
// that those files were left as they were, so that a batch of replicates
// can tell the replicates missing from the records.
class ResultSet;

// The replicate's rows are about to be written: none is in the files yet.
void BeginBootstrapRows();
// Marks that this replicate's rows went into BootSubj.csv and the records
// (or into some of them, when they could not be taken out again).
void MarkBootstrapRowsAdded();

// Moves a replicate's results, its rows among them, into place as one set
// (ResultSet::TryCommit) and marks the rows added when the set moved, or
// when a file that took its rows could not be put back; a set that could
// not move ends the run (ResultSetFailure), naming the files not put back.
void CommitReplicateResults(ResultSet& results);

// At a fatal end of the process: in a bootstrap replicate whose rows went
// into none of the files, prints the line above.
void NoteFailedBootstrapReplicate();
