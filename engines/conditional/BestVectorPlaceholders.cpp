// Stand-ins for the Laplacian engine's best-vector store until it is built:
// the fixed-effect minimiser reaches them only while that engine runs.
#include "driver/Placeholder.h"
#include "engine/EngineServices.h"

void resetetatable() { PlaceholderReached("the best-vector store (resetetatable)"); }
void putbestvectorumdriver(double*, double*, int*) {
  PlaceholderReached("the best-vector store (putbestvectorumdriver)");
}
void getbestvecumdriver(double*, double*, int*) {
  PlaceholderReached("the best-vector store (getbestvecumdriver)");
}
