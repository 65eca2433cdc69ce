// Stand-in for the Laplacian population objective until it is part of the
// build: reaching it ends the run with a message and status 1.
#include "driver/Placeholder.h"
#include "engine/EngineServices.h"

void fcnlaglthetad2(int*, double*, double*) {
  PlaceholderReached("the Laplacian objective (fcnlaglthetad2)");
}
void fcnlaglthetad2y(int*, double*, double*) {
  PlaceholderReached("the Laplacian objective (fcnlaglthetad2y)");
}
