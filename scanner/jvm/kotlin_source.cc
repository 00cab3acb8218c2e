#include "scanner/jvm/kotlin_source.h"

#include <vector>

#include "model/unicode_text.h"
#include "scanner/common/name_sets.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/tree_sitter_support.h"
#include "scanner/jvm/source_names.h"
#include "scanner/jvm/syntax_nodes.h"

extern "C" const TSLanguage* tree_sitter_kotlin(void);

namespace velkor::scanner::jvm {
namespace {

// The package and import patterns as one query, so a file's tree is walked
// once; compiled once per process on first use and shared read-only.
enum KotlinPattern : std::uint32_t { kPackagePattern = 0, kImportPattern = 1 };

// The query runs on one declaration at a time, matching at the declaration
// itself; the declarations are found by a walk of our own that enters only
// error nodes (a broken file keeps its imports there) and never a class
// body. A cursor let loose on a whole file would spend the square of a
// node's width on a wide run of unnamed nodes, as a hostile file can make.
constexpr std::uint32_t kAtTheDeclaration = 0;

const Query& kotlin_query() {
  static const Query query(tree_sitter_kotlin(), R"q(
      (package_header (qualified_identifier) @package_name)
      (import (qualified_identifier) @import_path)
  )q",
                           "valid package and import query");
  return query;
}

}  // namespace

std::optional<KotlinFileInfo> parse_kotlin_source(std::string_view text) {
  std::optional<Tree> tree = parse_source(tree_sitter_kotlin(), text);
  if (!tree) return std::nullopt;
  return read_kotlin_tree(*tree, text);
}

KotlinFileInfo read_kotlin_tree(const Tree& tree, std::string_view text) {
  KotlinFileInfo info;
  // Package and import declarations stand at the top of a file (inside an
  // error node when the file is broken); the declarations and bodies below
  // are never searched.
  for_each_descendant(tree.root(), [&](TSNode top) {
    std::string_view kind = node_kind(top);
    if (ts_node_is_error(top)) return Visit::kDescend;
    if (kind != "package_header" && kind != "import") return Visit::kSkipChildren;
    QueryMatches matches(kotlin_query(), top, text, kAtTheDeclaration);
    while (const QueryMatch* match = matches.next()) {
      for (const TSQueryCapture& capture : match->captures) {
        std::optional<std::string> name = declared_name(capture.node, text);
        if (!name) continue;
        if (match->pattern == kPackagePattern) {
          // The first header with a name is the package.
          if (info.package_name.empty()) info.package_name = std::move(*name);
          break;
        }
        strip_wildcard(*name);
        if (!name->empty()) info.imports.insert(std::move(*name));
      }
    }
    return Visit::kSkipChildren;
  });
  if (info.package_name.empty()) info.package_name = "default";
  return info;
}

// Block comments are not tracked: a line inside one counts when it is not
// blank and does not begin with "//".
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

// The dot matters: kotlinx.* and androidx.* are libraries like any other.
bool is_kotlin_platform_import(std::string_view import) {
  for (std::string_view prefix : {"kotlin.", "java.", "javax.", "android."}) {
    if (import.starts_with(prefix)) return true;
  }
  return false;
}

void compile_kotlin_queries() { (void)kotlin_query(); }

}  // namespace velkor::scanner::jvm
