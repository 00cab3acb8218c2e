/*
 * Runs one table of references through reference_kept_by_options, with "app" as the package that
 * holds them, and compares each answer with the row's kept flag. The external and test switches
 * work separately: the vitest rows show that asking for external references does not bring in a
 * test one.
 */
#include "core/architecture/reference_filter.h"

#include <gtest/gtest.h>

namespace velkor::architecture {
namespace {

TEST(ReferenceKeptByOptions, ExternalAndTestReferencesOnRequest) {
  // Both spellings are in the set, so a target written my_lib is kept as a workspace package
  // without asking for external ones.
  const ModulePathSet packages = {"app", "my-lib", "my_lib"};
  struct Case {
    DependencyReference reference;
    bool external;
    bool tests;
    bool kept;
  };
  const Case cases[] = {
      {DependencyReference("my_lib", std::nullopt, "Client"), false, false, true},
      {DependencyReference("app", "net", "x"), false, false, true},  // its own package is not external
      {DependencyReference("react", std::nullopt, "useState"), false, false, false},
      {DependencyReference("react", std::nullopt, "useState"), true, false, true},
      {DependencyReference("my-lib", "testing", "x"), false, false, false},
      {DependencyReference("my-lib", std::nullopt, "makeTestRig"), false, false, true},  // case counts
      {DependencyReference("my-lib", std::nullopt, "test_rig"), false, true, true},
      {DependencyReference("vitest", std::nullopt, "it"), true, false, false},
      {DependencyReference("vitest", std::nullopt, "it"), true, true, true},
  };
  for (const Case& c : cases) {
    // A failed EXPECT does not stop the loop, so the message names the row by its path and
    // switches.
    EXPECT_EQ(reference_kept_by_options(c.external, c.tests, c.reference, "app", packages), c.kept)
        << qualified_reference_path(c.reference) << " external=" << c.external << " tests=" << c.tests;
  }
}

}  // namespace
}  // namespace velkor::architecture
