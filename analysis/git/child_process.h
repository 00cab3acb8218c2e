#pragma once
// Runs a program found on the search path as a child process and collects
// what it prints. The child's standard input is the null device and both
// output streams are captured in memory, so a child can neither wait for
// input nor write into the protocol stream on our own standard output.

#include <string>
#include <vector>

#include "model/result.h"

namespace velkor::git {

struct ChildOutput {
  int exit_status = 0;  // the exit code; 128 + the signal number when killed by one
  std::string standard_output;
  std::string standard_error;
};

// Why a child could not be started: the errno value (ENOENT when the program
// is not on the search path).
struct SpawnFailure {
  int error_number = 0;
};

// `argv[0]` names the program, looked up on PATH; the rest are passed as they
// are, one argument each, with no shell in between. Waits for the child to
// exit. The environment and current directory are inherited unchanged.
Result<ChildOutput, SpawnFailure> run_child_process(const std::vector<std::string>& argv);

}  // namespace velkor::git
