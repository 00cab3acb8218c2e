/*
 * Turns the text of a syntax node into a dotted name or nothing, and cuts a wildcard import's
 * ending in place.
 */
#include "scanner/jvm/source_names.h"

#include <algorithm>

#include "model/unicode_text.h"
#include "scanner/common/name_sets.h"
#include "scanner/common/tree_sitter_support.h"

namespace velkor::scanner::jvm {

std::optional<std::string> declared_name(TSNode node, std::string_view source) {
  std::string_view text = node_text(node, source);
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string cleaned = strip_spaces_and_line_feeds(text);
  if (cleaned.empty()) return std::nullopt;
  // Dots number one fewer than segments: 255 dots (256 segments) pass, 256 dots are refused.
  if (static_cast<std::size_t>(std::count(cleaned.begin(), cleaned.end(), '.')) >= kMaxNameSegments) {
    return std::nullopt;
  }
  return cleaned;
}

void strip_wildcard(std::string& import) {
  if (import.size() >= 2 && import.ends_with(".*")) import.resize(import.size() - 2);
}

}  // namespace velkor::scanner::jvm
