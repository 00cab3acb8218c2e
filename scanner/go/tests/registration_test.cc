/*
 * Checks that a go.work file marks a directory as a Go workspace root and that a go.mod alone does
 * not.
 */
#include "scanner/go/registration.h"

#include <gtest/gtest.h>

#include "scanner/testing/probe_cases.h"

namespace velkor::scanner::go {
namespace {

TEST(WorkspaceRootProbe, ManifestsDecide) {
  const testing::ProbeCase cases[] = {
      {"g1", "go.work", "go 1.22\n", true},
      {"g2", "go.mod", "module x\n", false},
  };
  testing::expect_probe_cases(cases, is_go_workspace_root);
}

}  // namespace
}  // namespace velkor::scanner::go
