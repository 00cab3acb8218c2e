/*
 * Checks the reader that turns the text of pnpm-workspace.yaml into an optional list of patterns.
 * The tests work on strings without any files and cover accepted shapes, the exact refusal
 * messages with their positions, and a limit on nesting depth.
 */
#include "scanner/javascript/pnpm_workspace.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor::scanner::javascript {
namespace {

using Patterns = std::optional<std::vector<std::string>>;

TEST(ReadPnpmWorkspaceConfig, AcceptedShapes) {
  struct Case { const char* text; Patterns want; };
  // An absent, empty or null packages field gives no value, while [] gives a list with no entries;
  // the two must stay distinct. Entries keep their order and duplicates, the number 2024 is kept
  // as its text, an alias is replaced by its anchor's value, and unknown fields of any shape are
  // passed over.
  const Case cases[] = {
      {"", std::nullopt},
      {"# only a comment\n", std::nullopt},
      {"packages:\n", std::nullopt},
      {"packages: ~\n", std::nullopt},
      {"packages: []\n", std::vector<std::string>{}},
      {"packages:\n  - 'apps/*'\n  - \"!apps/old\"\n  - 2024\n  - packages/*\n  - packages/*\n",
       std::vector<std::string>{"apps/*", "!apps/old", "2024", "packages/*", "packages/*"}},
      {"other:\n  deep: [1, {a: b}]\npackages: [a]\n", std::vector<std::string>{"a"}},
      {"base: &p x\npackages: [*p]\n", std::vector<std::string>{"x"}},
  };
  for (const Case& c : cases) {
    Result<PnpmWorkspaceConfig> config = read_pnpm_workspace_config(c.text);
    ASSERT_TRUE(config.ok()) << c.text << ": " << config.error();
    EXPECT_EQ(c.want, config->packages) << c.text;
  }
}

TEST(ReadPnpmWorkspaceConfig, Refusals) {
  struct Case { const char* text; const char* want; };
  // Columns count from 1. The key, colon and space take ten characters, so the value starts at
  // column 11, and the inner list of the nested case at column 12.
  const Case cases[] = {
      {"packages: apps/*\n", "packages: invalid type: string \"apps/*\", expected a sequence at line 1 column 11"},
      {"packages: [a]\npackages: [b]\n", "duplicate field `packages`"},
      {"- a\n- b\n", "invalid type: sequence, expected struct PnpmWorkspaceConfig"},
      {"packages: [a]\n---\npackages: [b]\n",
       "deserializing from YAML containing more than one document is not supported"},
      {"packages: [[a]]\n", "packages[0]: invalid type: sequence, expected a string at line 1 column 12"},
      {"~\n", "invalid type: unit value, expected struct PnpmWorkspaceConfig"},
      {"packages: !!null x\n", "packages: invalid value: string \"x\", expected null at line 1 column 11"},
  };
  for (const Case& c : cases) {
    Result<PnpmWorkspaceConfig> config = read_pnpm_workspace_config(c.text);
    ASSERT_FALSE(config.ok()) << c.text;
    EXPECT_EQ(c.want, config.error()) << c.text;
  }
  EXPECT_FALSE(read_pnpm_workspace_config("packages: [a\n").ok());
}

// Nesting is capped like the configuration reader's, so a hostile file
// fails at once instead of making libyaml's cost grow with its depth.
TEST(ReadPnpmWorkspaceConfig, DeepNestingFailsFast) {
  std::string deep = "packages: " + std::string(40000, '[');
  Result<PnpmWorkspaceConfig> config = read_pnpm_workspace_config(deep);
  ASSERT_FALSE(config.ok());
  // Ten characters come before the brackets, so the 128th bracket stands at column 138 and is the
  // one refused. The other 39872 are not reported on.
  EXPECT_EQ("recursion limit exceeded at line 1 column 138", config.error());
  // One level less than the refused depth, so the error must come from the type check and not from
  // the limit.
  std::string fine = "packages: " + std::string(127, '[') + std::string(127, ']') + "\n";
  EXPECT_FALSE(read_pnpm_workspace_config(fine).ok());  // not a sequence of strings, but read to the end
  EXPECT_NE(std::string::npos, read_pnpm_workspace_config(fine).error().find("invalid type"));
}

}  // namespace
}  // namespace velkor::scanner::javascript
