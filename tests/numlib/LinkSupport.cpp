// The runtime library's prediction recording hands points to the user
// tables, which this build may not contain yet. The draws under test pull in
// the model (unif/norm), and with it that recording code; this weak stand-in
// lets the test link and gives way to the real function wherever it exists.
// No test here records predictions.
__attribute__((weak)) void AddPred(double, double, int, int) {}
