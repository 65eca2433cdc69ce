#include "driver/Placeholder.h"

int main(int, char**) {
  PlaceholderReached("the run driver");
}
