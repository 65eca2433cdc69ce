// Model folder theophbql: theoph's constant description.
#include "../theoph/ModelStatic.cpp"
