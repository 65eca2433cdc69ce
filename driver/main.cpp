// The process entry: the job runs inside a handler that catches everything.
#include "driver/JobSequence.h"

int main(int argc, char** argv) { return RunProcess(argc, argv); }
