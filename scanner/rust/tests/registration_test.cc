/*
 * Runs the workspace-root probe over a table of manifest texts: a top-level workspace key decides,
 * even a plain boolean one, and text that is malformed, not UTF-8 or nested too deeply is turned
 * down.
 */
#include "scanner/rust/registration.h"

#include <gtest/gtest.h>

#include <string>

#include "scanner/testing/probe_cases.h"

namespace velkor::scanner::rust {
namespace {

TEST(WorkspaceRootProbe, ManifestsDecide) {
  // [workspace] comes first, so r6 can only be refused for its 50,001-part header.
  std::string deep = "[workspace]\n[a";
  for (int i = 0; i < 50000; ++i) deep += ".a";
  deep += "]\n";
  const testing::ProbeCase cases[] = {
      {"r1", "Cargo.toml", "[workspace]\nmembers = [\"a\"]\n", true},
      {"r2", "Cargo.toml", "workspace = true\n", true},
      {"r3", "Cargo.toml", "[package]\nname = \"a\"\n", false},
      {"r4", "Cargo.toml", "[workspace\n", false},
      {"r5", "Cargo.toml", "[workspace]\nx = \"\xff\"\n", false},
      // Tables nested fifty thousand deep once overflowed the stack.
      {"r6", "Cargo.toml", deep.c_str(), false},
  };
  testing::expect_probe_cases(cases, is_rust_workspace_root);
}

}  // namespace
}  // namespace velkor::scanner::rust
