/*
 * Builds the text of configuration errors. The small message functions phrase what was found and
 * what was expected, the config_error functions wrap such a phrase in a ConfigError, and display()
 * renders it in the style of its source format. The TOML style quotes the offending line and so
 * needs both the source and a span.
 */
#include "config/config_error.h"

#include <algorithm>

#include "model/escaping.h"

#include "toml/toml_reader.h"

namespace velkor::config {

namespace {

// Index segments already carry their bracket and get no dot: `layers`, `[0]`, `name` gives
// `layers[0].name`.
std::string join_key_path(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& key : path) {
    if (!out.empty() && !key.starts_with('[')) out += '.';
    out += key;
  }
  return out;
}

std::string position_suffix(const TextPosition& p) {
  return " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
}

// The quoting of a TOML error: for an error at "3" in `layers = 3`
//   TOML parse error at line 1, column 10
//     |
//   1 | layers = 3
//     |          ^
//   invalid type: integer `3`, expected a sequence
std::string toml_display(const ConfigError& e, const std::string& source, TextSpan span) {
  const std::size_t begin = std::min(span.begin, source.size());
  std::size_t line_start = 0;
  // The search starts one byte before the error, so an error on a line end belongs to the line it
  // closes. At offset 0 there is no such byte, and the subtraction would wrap.
  if (begin > 0) {
    const std::size_t nl = source.rfind('\n', begin - 1);
    if (nl != std::string::npos) line_start = nl + 1;
  }
  std::size_t line_end = source.find('\n', begin);
  if (line_end == std::string::npos) line_end = source.size();
  std::size_t content_end = line_end;
  if (content_end > line_start && source[content_end - 1] == '\r') --content_end;

  const toml::Position at = toml::text_position(source, begin);
  const std::uint64_t line = at.line;
  const std::uint64_t column = at.column;
  // Carets stop at the end of the quoted line, even when the span runs over several.
  const std::size_t span_end = std::min(std::max(span.end, begin), content_end);
  // An empty span, or one at the line end, still gets one caret; the comparison keeps the unsigned
  // subtraction from wrapping.
  const std::size_t carets = std::max<std::size_t>(1, span_end > begin ? span_end - begin : 0);

  const std::string number = std::to_string(line);
  const std::string gutter(number.size() + 1, ' ');
  std::string out = "TOML parse error at line " + number + ", column " + std::to_string(column) + "\n";
  out += gutter + "|\n";
  out += number + " | " + source.substr(line_start, content_end - line_start) + "\n";
  // Columns count from 1 and the quoted text starts one space after the bar, so column 10 needs
  // exactly ten spaces.
  out += gutter + "|" + std::string(column, ' ') + std::string(carets, '^') + "\n";
  out += e.message + "\n";
  return out;
}

}  // namespace

std::string ConfigError::display() const {
  switch (form) {
    case ConfigErrorForm::Json:
      return position ? message + position_suffix(*position) : message;
    case ConfigErrorForm::Yaml: {
      std::string out;
      if (!key_path.empty()) out = join_key_path(key_path) + ": ";
      out += message;
      if (position && !(position->line == 1 && position->column == 1)) out += position_suffix(*position);
      return out;
    }
    case ConfigErrorForm::Toml:
      // Without a source or span there is nothing to quote, so the plain form with the key path is
      // used.
      if (source && span) return toml_display(*this, *source, *span);
      [[fallthrough]];
    case ConfigErrorForm::Message:
      if (key_path.empty()) return message;
      return message + "\nin `" + join_key_path(key_path) + "`";
  }
  return message;
}

ConfigError config_error_from_message(std::string message) {
  ConfigError e;
  e.message = std::move(message);
  return e;
}

// Sets no source, so display() cannot quote the line until a caller fills that in.
ConfigError config_error_at(std::string message, TextSpan span) {
  ConfigError e;
  e.message = std::move(message);
  e.span = span;
  return e;
}

ConfigError invalid_length_error(std::size_t position, std::string_view expected) {
  return config_error_from_message(invalid_length_message(position, expected));
}

std::string missing_field_message(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field_message(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length_message(std::size_t position, std::string_view expected) {
  return "invalid length " + std::to_string(position) + ", expected " + std::string(expected);
}

std::string found_string(std::string_view text) { return "string " + c1_debug_quoted(text); }

std::string found_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

// Separate from found_integer so that values above the signed 64-bit maximum print unchanged, not
// as negatives.
std::string found_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string found_boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

}  // namespace velkor::config
