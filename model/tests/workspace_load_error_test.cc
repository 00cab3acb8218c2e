/*
 * Checks the message each kind of load error displays: configuration and scan errors put a prefix
 * before the detail, while other() shows its text unchanged.
 */
#include "model/workspace_load_error.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(WorkspaceLoadError, DisplayTexts) {
  EXPECT_EQ("Failed to load configuration: bad key", WorkspaceLoadError::config_load("bad key").display());
  EXPECT_EQ("Failed to scan workspace: no language", WorkspaceLoadError::scan("no language").display());
  EXPECT_EQ("A sentence.", WorkspaceLoadError::other("A sentence.").display());
  EXPECT_EQ("No view named \"Main\". Available views: a, b",
            WorkspaceLoadError::unknown_view("Main", {"a", "b"}).display());
  // With no views to list, the message still ends in the colon and space.
  EXPECT_EQ("No view named \"Main\". Available views: ", WorkspaceLoadError::unknown_view("Main", {}).display());
}

}  // namespace
}  // namespace velkor
