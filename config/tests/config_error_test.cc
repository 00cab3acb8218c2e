/*
 * Checks the text shown when a configuration is refused, by filling in ConfigError values by hand
 * and comparing whole strings. The form decides the layout: JSON and YAML put the place after the
 * message on one line, TOML quotes the source line, and a message-only error puts its key path
 * underneath. The last test covers the helpers that word an offending value, one of which also
 * supplies messages to the first test.
 */
#include "config/config_error.h"

#include <gtest/gtest.h>

namespace velkor::config {
namespace {

TEST(ConfigErrorDisplay, EachFormPutsMessageAndPlaceTogether) {
  ConfigError json;
  json.form = ConfigErrorForm::Json;
  json.message = missing_field_message("name");
  // Column 0 is a real place in JSON, before the first byte of a line, so it is printed as it
  // stands.
  json.position = TextPosition{3, 0};
  EXPECT_EQ(json.display(), "missing field `name` at line 3 column 0");

  ConfigError yaml;
  yaml.form = ConfigErrorForm::Yaml;
  yaml.message = invalid_type_message(found_string("apps::web"), kExpectSequence);
  // List indexes carry their own brackets and join without a dot: "layers" and "[0]" become
  // layers[0].
  yaml.key_path = {"workspaces", "rust", "layers", "[0]", "workspace_paths", "[1]"};
  yaml.position = TextPosition{4, 9};
  EXPECT_EQ(yaml.display(),
            "workspaces.rust.layers[0].workspace_paths[1]: invalid type: string \"apps::web\", "
            "expected a sequence at line 4 column 9");
  // At the root the path is left out, at line 1 column 1 the position.
  yaml.key_path.clear();
  yaml.position = TextPosition{1, 1};
  EXPECT_EQ(yaml.display(), "invalid type: string \"apps::web\", expected a sequence");

  ConfigError message = config_error_from_message(invalid_length_message(1, kLengthDependencyRule));
  EXPECT_EQ(message.display(), "invalid length 1, expected struct DependencyRule with 3 elements");
  // Here the path follows on a line of its own, not in front of the message as for YAML.
  message.key_path = {"rules", "from"};
  EXPECT_EQ(message.display(), "invalid length 1, expected struct DependencyRule with 3 elements\nin `rules.from`");
}

TEST(ConfigErrorDisplay, TomlQuotesTheLineWithCaretsUnderTheSpan) {
  struct Case {
    std::string source;
    TextSpan span;
    const char* want;
  };
  const Case cases[] = {
      {"layers = 3\n", {9, 10},
       "TOML parse error at line 1, column 10\n"
       "  |\n"
       "1 | layers = 3\n"
       "  |          ^\n"
       "msg\n"},
      // Columns count characters; carets count the span's bytes on its line.
      {"a = 1\r\nné = \"xyz\"\r\n", {13, 18},
       "TOML parse error at line 2, column 6\n"
       "  |\n"
       "2 | né = \"xyz\"\n"
       "  |      ^^^^^\n"
       "msg\n"},
      // A span running past its line stops at the line's end; an empty one
      // still gets one caret.
      {"[a]\nx = [\n1]\n", {8, 14},
       "TOML parse error at line 2, column 5\n"
       "  |\n"
       "2 | x = [\n"
       "  |     ^\n"
       "msg\n"},
      {"", {0, 0},
       "TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | \n"
       "  | ^\n"
       "msg\n"},
      {std::string(9, '\n') + "x = y\n", {13, 14},
       "TOML parse error at line 10, column 5\n"
       "   |\n"
       "10 | x = y\n"
       "   |     ^\n"
       "msg\n"},
  };
  // The span holds byte offsets only; display works out line and column from the source, so both
  // must be set.
  for (const Case& c : cases) {
    ConfigError e = config_error_at("msg", c.span);
    e.form = ConfigErrorForm::Toml;
    e.source = c.source;
    EXPECT_EQ(e.display(), c.want) << c.source;
  }
}

TEST(FoundWords, StringsAreQuotedWithEscapes) {
  EXPECT_EQ(found_string("a\"b\\c"), "string \"a\\\"b\\\\c\"");
  // The length is explicit because the text holds a NUL: seven one-byte characters and the two
  // bytes of é make 9.
  EXPECT_EQ(found_string(std::string("\t\n\r\0\x1f\x7f'é", 9)), "string \"\\t\\n\\r\\0\\u{1f}\\u{7f}'é\"");
  EXPECT_EQ(found_integer(-1), "integer `-1`");
  EXPECT_EQ(found_unsigned(18446744073709551615u), "integer `18446744073709551615`");
  EXPECT_EQ(found_boolean(false), "boolean `false`");
}

}  // namespace
}  // namespace velkor::config
