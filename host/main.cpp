/*
 * Builds the system backend, which outlives the whole runHost call, and exits with its result.
 */
#include "run_host.h"

int main(int argc, char** argv) {
  auto backend = vl::platform::makeSystemBackend(argc, argv);
  return vl::runHost(*backend);
}
