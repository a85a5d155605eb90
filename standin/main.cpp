// keldranor-run: the stand-in host. Loads the library as the simulation host does, calls
// gfexfo_ once per time step with the body moving as the case prescribes, and sums the run up.

#include "run.hpp"

#ifndef KELDRANOR_VERSION
#define KELDRANOR_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  return keldranor::standin::run_standin(argc, argv, KELDRANOR_VERSION);
}
