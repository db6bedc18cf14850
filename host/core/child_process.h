#pragma once

// Runs a program given by its path (never looked up in PATH) with an argument list (never through a
// shell), and collects what it writes to its standard output and error until it ends.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "result.h"

namespace vl {

struct ChildOptions {
  // The descriptor the child reads as its standard input; /dev/null when negative.
  int input = -1;
  // Output beyond these sizes is not kept: beyond `maxOutput` the child is killed, since whatever it
  // meant to say no longer fits what the caller asked for; beyond `maxErrors` the rest is dropped.
  std::size_t maxOutput = std::size_t{1} << 20;
  std::size_t maxErrors = std::size_t{64} << 10;
};

struct ChildOutcome {
  std::string output;
  std::string errors;
  bool outputOverflowed = false;  // the child was killed for writing more than `maxOutput`
  int exitStatus = -1;            // its exit status when it exited, else -1
  int signal = 0;                 // the signal that ended it, else 0
};

// An error only when the program could not be started (the message names it and the reason); a child
// that fails is an outcome. Waits for the child: it returns once the child ended.
Result<ChildOutcome> runChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const ChildOptions& options = {});

}  // namespace vl
