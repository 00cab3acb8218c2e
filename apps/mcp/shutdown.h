#pragma once
// Ending the process without leaving temporary worktrees behind.
//
// A host stops the server with SIGTERM or SIGINT, or closes standard input
// while a `validate` with `since` still has a checkout of the ref in the
// temporary folder. Both ways end the process without running the exit
// handlers, so the worktrees are removed here first.

namespace velkor::mcp {

// From now on SIGTERM and SIGINT remove the live temporary worktrees and
// then end the process with the signal's default action (so the status is
// the signal's). A second signal during the removal ends it at once.
void install_shutdown_signals();

// Removes, in the background, what servers that are gone left in the
// temporary folder (see git::remove_abandoned_worktrees).
void start_removing_abandoned_worktrees();

}  // namespace velkor::mcp
