#pragma once
// The error of reading a configuration text, shared by the three readers.
//
// A schema fault is one of five messages (built by the functions below):
//   missing field `name`
//   duplicate field `layers`
//   invalid type: string "apps::web", expected a sequence
//   invalid value: integer `4294967296`, expected u32
//   invalid length 6, expected struct ViewConfig with 8 elements
// Syntax faults carry the format's own words. Each reader adds where in the
// text it stood, and the error's `form` decides how display() puts the two
// together:
//   Json   "missing field `name` at line 3 column 5"  (column = bytes before
//          the reader's place in its line, so it may be 0)
//   Yaml   "layers[0]: missing field `name` at line 2 column 3"  (the key path
//          and ": " are left out at the root, the position at line 1 column 1)
//   Toml   five lines quoting the source:
//            TOML parse error at line 1, column 10
//              |
//            1 | layers = 3
//              |          ^
//            invalid type: integer `3`, expected a sequence
//   Message the message alone (with "in `a.b`" on a second line when a key
//          path is known, as TOML shows an error that lost its source).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::config {

struct TextPosition {
  std::uint64_t line = 1;    // counted from 1
  std::uint64_t column = 0;  // as the form counts it (see above)

  bool operator==(const TextPosition&) const = default;
};

// A byte range [begin, end) of the source text.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;

  bool operator==(const TextSpan&) const = default;
};

enum class ConfigErrorForm : std::uint8_t { Message = 0, Json = 1, Yaml = 2, Toml = 3 };

struct ConfigError {
  ConfigErrorForm form = ConfigErrorForm::Message;
  std::string message;
  // Json and Yaml: where the reader stood.
  std::optional<TextPosition> position;
  // Toml: the offending text; display() derives line, column and carets
  // from it and `source`.
  std::optional<TextSpan> span;
  // Outermost first. Yaml puts sequence positions in as "[0]" elements,
  // which join their predecessor without a dot: layers[0].workspace_paths[1].
  std::vector<std::string> key_path;
  // Toml: a copy of the whole text, so the display can quote the line.
  std::optional<std::string> source;

  std::string display() const;

  bool operator==(const ConfigError&) const = default;
};

// Builders in the shape the TOML reader calls them.
ConfigError config_error_from_message(std::string message);
ConfigError config_error_at(std::string message, TextSpan span);
ConfigError invalid_length_error(std::size_t position, std::string_view expected);

// The five schema messages.
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);
std::string invalid_length_message(std::size_t position, std::string_view expected);

// Found-value words: `string "a\"b"`, "integer `5`", "boolean `true`".
// The string is quoted as c1_debug_quoted writes it: '"', '\\', tab, line
// feed, carriage return and NUL escaped by a backslash, the other ASCII and
// C1 control characters as \u{1f}.
std::string found_string(std::string_view text);
std::string found_integer(std::int64_t value);
std::string found_unsigned(std::uint64_t value);
std::string found_boolean(bool value);

// Expected words of records, "struct Layer", ...
inline constexpr std::string_view kExpectConfigFile = "struct ConfigFile";
inline constexpr std::string_view kExpectWorkspaceConfig = "struct WorkspaceConfig";
inline constexpr std::string_view kExpectLayer = "struct Layer";
inline constexpr std::string_view kExpectDependencyRule = "struct DependencyRule";
inline constexpr std::string_view kExpectDependencySelector = "struct DependencySelector";
inline constexpr std::string_view kExpectDeclaredDependency = "struct DeclaredDependency";
inline constexpr std::string_view kExpectSavedView = "struct SavedView";
inline constexpr std::string_view kExpectViewConfig = "struct ViewConfig";
inline constexpr std::string_view kExpectDependencyGraphConfig = "struct DependencyGraphConfig";
inline constexpr std::string_view kExpectEditorLayout = "struct EditorLayout";
inline constexpr std::string_view kExpectNodeLayout = "struct NodeLayout";
inline constexpr std::string_view kExpectFieldIdentifier = "field identifier";
// ... and of values.
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectMap = "a map";
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBoolean = "a boolean";
inline constexpr std::string_view kExpectU32 = "u32";
inline constexpr std::string_view kExpectI32 = "i32";

// The lengths the positional form's invalid-length message names (records
// whose fields all have defaults have none).
inline constexpr std::string_view kLengthLayer = "struct Layer with 3 elements";
inline constexpr std::string_view kLengthDependencyRule = "struct DependencyRule with 3 elements";
inline constexpr std::string_view kLengthDeclaredDependency = "struct DeclaredDependency with 4 elements";
inline constexpr std::string_view kLengthSavedView = "struct SavedView with 2 elements";
inline constexpr std::string_view kLengthViewConfig = "struct ViewConfig with 8 elements";
inline constexpr std::string_view kLengthDependencyGraphConfig =
    "struct DependencyGraphConfig with 4 elements";
inline constexpr std::string_view kLengthNodeLayout = "struct NodeLayout with 4 elements";

}  // namespace velkor::config
