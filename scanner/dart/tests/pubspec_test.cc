/*
 * Feeds small YAML texts to read_pubspec and checks the name, the dependency keys and the exact
 * error texts.
 */
#include "scanner/dart/pubspec.h"

#include <gtest/gtest.h>

namespace velkor::scanner::dart {
namespace {

TEST(ReadPubspec, NameAndDependencyKeys) {
  // The repeated `args` yields one entry and no error, a null or map value still counts as a
  // dependency, and `Name` does not replace `name`.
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
  // Null and empty differ: `''` is a present name and `{}` a present set, while a bare key leaves
  // either one unset.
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
  // The position is 1-based and marks the dash: two spaces of indent give column 3.
  EXPECT_EQ("dependencies: invalid type: sequence, expected a map at line 2 column 3", listed.error());
  Result<Pubspec> top = read_pubspec("[1]\n");
  ASSERT_FALSE(top.ok());
  EXPECT_EQ("invalid type: sequence, expected struct Pubspec", top.error());
}

}  // namespace
}  // namespace velkor::scanner::dart
