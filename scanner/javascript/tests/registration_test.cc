/*
 * Checks the registered workspace root probe with a table of single files, each in its own named
 * case.
 */
#include "scanner/javascript/registration.h"

#include <gtest/gtest.h>

#include "scanner/testing/probe_cases.h"

namespace velkor::scanner::javascript {
namespace {

TEST(WorkspaceRootProbe, ManifestsDecide) {
  // The key must sit in a top-level object: j3 has it inside an array and fails, while a null
  // value in j2 is enough.
  const testing::ProbeCase cases[] = {
      {"j1", "package.json", "{\"workspaces\": [\"packages/*\"]}", true},
      {"j2", "package.json", "{\"workspaces\": null}", true},
      {"j3", "package.json", "[{\"workspaces\": []}]", false},
      {"j4", "package.json", "{\"name\": \"a\"}", false},
      {"j5", "pnpm-workspace.yaml", "", true},
  };
  testing::expect_probe_cases(cases, is_javascript_workspace_root);
}

}  // namespace
}  // namespace velkor::scanner::javascript
