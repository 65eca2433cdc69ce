// Stand-ins for the population and per-subject objectives of the conditional
// and naive pooled engines until those engines are built: the standard
// errors reach them only while such an engine runs. Each one that the
// engines' own files define is deleted from here when they arrive.
#include "driver/Placeholder.h"
#include "engine/EngineServices.h"

void fcnthetad2s2(int*, double*, double*) {
  PlaceholderReached("the first-order objective (fcnthetad2s2)");
}
void fcnthetad2s2one(int*, double*) {
  PlaceholderReached("the first-order subject objective (fcnthetad2s2one)");
}
void fcnlaglthetad2(int*, double*, double*) {
  PlaceholderReached("the Laplacian objective (fcnlaglthetad2)");
}
