#pragma once
// The process around one protocol session: runtime, log output, the start
// event, the session, and the exit status (0 after a normal end, 1 after an
// error of the handshake or the session, 101 when the runtime cannot be
// built).

#include <string>
#include <vector>

#include "model/result.h"

namespace velkor::mcp {

struct MainError {
  std::string message;
  std::vector<std::string> causes;
};

// "Error: <message>\n", and with causes "\nCaused by:\n    <cause>\n"...
std::string format_main_error(const MainError& error);

int run_main();

}  // namespace velkor::mcp
