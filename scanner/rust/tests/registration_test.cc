#include "scanner/rust/registration.h"

#include <gtest/gtest.h>

#include "scanner/testing/probe_cases.h"

namespace velkor::scanner::rust {
namespace {

TEST(WorkspaceRootProbe, ManifestsDecide) {
  const testing::ProbeCase cases[] = {
      {"r1", "Cargo.toml", "[workspace]\nmembers = [\"a\"]\n", true},
      {"r2", "Cargo.toml", "workspace = true\n", true},
      {"r3", "Cargo.toml", "[package]\nname = \"a\"\n", false},
      {"r4", "Cargo.toml", "[workspace\n", false},
      {"r5", "Cargo.toml", "[workspace]\nx = \"\xff\"\n", false},
  };
  testing::expect_probe_cases(cases, is_rust_workspace_root);
}

}  // namespace
}  // namespace velkor::scanner::rust
