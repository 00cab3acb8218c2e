#include "scanner/jvm/kotlin_source.h"

#include <vector>

#include "model/unicode_text.h"
#include "scanner/common/name_sets.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/tree_sitter_support.h"

extern "C" const TSLanguage* tree_sitter_kotlin(void);

namespace velkor::scanner::jvm {
namespace {

struct KotlinQueries {
  Query package_name;
  Query imports;

  KotlinQueries()
      : package_name(tree_sitter_kotlin(), "(package_header (qualified_identifier) @package_name)",
                     "valid package query"),
        imports(tree_sitter_kotlin(), "(import (qualified_identifier) @import_path)", "valid import query") {}
};

const KotlinQueries& kotlin_queries() {
  static const KotlinQueries queries;
  return queries;
}

std::optional<std::string> cleaned_name(TSNode node, std::string_view source) {
  std::string_view text = node_text(node, source);
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string cleaned = strip_spaces_and_line_feeds(text);
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

}  // namespace

std::optional<KotlinFileInfo> parse_kotlin_source(std::string_view text) {
  std::optional<Tree> tree = parse_source(tree_sitter_kotlin(), text);
  if (!tree) return std::nullopt;
  const KotlinQueries& queries = kotlin_queries();
  KotlinFileInfo info;
  {
    QueryMatches matches(queries.package_name, tree->root(), text);
    while (info.package_name.empty()) {
      const QueryMatch* match = matches.next();
      if (match == nullptr) break;
      for (const TSQueryCapture& capture : match->captures) {
        if (std::optional<std::string> name = cleaned_name(capture.node, text)) {
          info.package_name = std::move(*name);
          break;
        }
      }
    }
  }
  if (info.package_name.empty()) info.package_name = "default";
  QueryMatches matches(queries.imports, tree->root(), text);
  while (const QueryMatch* match = matches.next()) {
    for (const TSQueryCapture& capture : match->captures) {
      std::optional<std::string> name = cleaned_name(capture.node, text);
      if (!name) continue;
      if (name->size() >= 2 && name->ends_with(".*")) name->resize(name->size() - 2);
      if (!name->empty()) info.imports.insert(std::move(*name));
    }
  }
  return info;
}

std::uint64_t count_kotlin_code_lines(std::string_view text) {
  std::uint64_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = str_trim(text.substr(start, end - start));
    if (!line.empty() && !line.starts_with("//")) ++count;
    start = end + 1;
  }
  return count;
}

bool is_kotlin_platform_import(std::string_view import) {
  for (std::string_view prefix : {"kotlin.", "java.", "javax.", "android."}) {
    if (import.starts_with(prefix)) return true;
  }
  return false;
}

void compile_kotlin_queries() { (void)kotlin_queries(); }

}  // namespace velkor::scanner::jvm
