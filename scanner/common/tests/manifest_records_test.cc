/*
 * Feeds short YAML texts to the readers of pnpm workspace and pubspec manifests and compares the
 * parsed values or the exact error text. Both readers keep a field that is absent or null apart
 * from one that is present but empty. Refusals are compared word for word, so a change to the
 * wording or to a reported position shows up here.
 */
#include "scanner/common/manifest_records.h"

#include <gtest/gtest.h>

namespace velkor::scanner {
namespace {

using Patterns = std::optional<std::vector<std::string>>;

TEST(ReadPnpmWorkspaceConfig, AcceptedShapes) {
  struct Case { const char* text; Patterns want; };
  // The bare key and "~" are YAML nulls and leave no list, while "[]" gives an empty one. The
  // number 2024 is taken as text, order and duplicates are kept, and the alias *p stands for its
  // anchored value x.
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
  // Columns count from 1 and point at the offending value: "packages: " takes ten characters, so a
  // value right after it is at column 11, and the inner list of "[[a]]" at column 12.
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
  // For broken syntax just the failure is checked, not its wording.
  EXPECT_FALSE(read_pnpm_workspace_config("packages: [a\n").ok());
}

TEST(ReadPubspec, NameAndDependencyKeys) {
  // Keys alone are collected, so a nested map or a null as the value does no harm. The repeated
  // args is accepted and kept once, unlike a repeated packages key above, and "Name" does not
  // count as "name".
  Result<Pubspec> pubspec = read_pubspec(
      "name: app\n"
      "dependencies:\n"
      "  path: ^1.8.0\n"
      "  flutter:\n"
      "    sdk: flutter\n"
      "  args:\n"
      "  args: again\n"
      "Name: ignored\n");
  ASSERT_TRUE(pubspec.ok()) << pubspec.error();
  EXPECT_EQ("app", pubspec->name);
  EXPECT_EQ((std::set<std::string>{"args", "flutter", "path"}), pubspec->dependencies);

  struct Case { const char* text; std::optional<std::string> name; bool has_dependencies; };
  // A quoted empty name is an empty string, but a name without a value is no name. Likewise "{}"
  // gives an empty set of dependencies and a null gives none.
  const Case cases[] = {
      {"name: 123\n", "123", false},
      {"name: ''\n", "", false},
      {"name:\ndependencies:\n", std::nullopt, false},
      {"dependencies: {}\n", std::nullopt, true},
  };
  for (const Case& c : cases) {
    Result<Pubspec> read = read_pubspec(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
    EXPECT_EQ(c.name, read->name) << c.text;
    EXPECT_EQ(c.has_dependencies, read->dependencies.has_value()) << c.text;
  }

  Result<Pubspec> listed = read_pubspec("dependencies:\n  - path\n");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ("dependencies: invalid type: sequence, expected a map at line 2 column 3", listed.error());
  Result<Pubspec> top = read_pubspec("[1]\n");
  ASSERT_FALSE(top.ok());
  EXPECT_EQ("invalid type: sequence, expected struct Pubspec", top.error());
}

}  // namespace
}  // namespace velkor::scanner
