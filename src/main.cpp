// Placeholder launcher until the front ends exist.
#include "core/startup.h"

int main(int argc, char** argv) { return QzMain(""); }
