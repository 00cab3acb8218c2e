#include "scanner/rust/manifest_nesting.h"

#include "toml/toml_reader.h"
#include "model/unicode_text.h"

namespace velkor::scanner::rust {

std::optional<std::string> manifest_nesting_fault(std::string_view text, const std::filesystem::path& manifest) {
  // Each level needs a '[', '{' or '.' of its own, and one of them makes at
  // most two levels (the array and the element of [[a]]): a text with few
  // of them is not read twice.
  std::size_t marks = 0;
  for (char c : text) marks += c == '[' || c == '{' || c == '.';
  if (1 + 2 * marks <= toml::kMaxNesting) return std::nullopt;
  Result<toml::Value, toml::ParseError> parsed = toml::parse(text);
  if (parsed.ok() || !parsed.error().too_deep) return std::nullopt;
  const toml::Position at = toml::text_position(text, parsed.error().span.begin);
  return lossy_utf8(manifest.native()) + ": " + parsed.error().message + " at line " + std::to_string(at.line) +
         " column " + std::to_string(at.column);
}

}  // namespace velkor::scanner::rust
