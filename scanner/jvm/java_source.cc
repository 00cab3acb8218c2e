#include "scanner/jvm/java_source.h"

#include <optional>
#include <vector>

#include "model/unicode_text.h"
#include "scanner/common/name_sets.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/tree_sitter_support.h"
#include "scanner/jvm/source_names.h"
#include "scanner/jvm/syntax_nodes.h"

extern "C" const TSLanguage* tree_sitter_java(void);

namespace velkor::scanner::jvm {
namespace {

// The package, import and static-import patterns as one query, so a file's
// tree is walked once; compiled once per process on first use and shared
// read-only by every thread. Pattern order: package, import, static import.
enum JavaPattern : std::uint32_t { kPackagePattern = 0, kImportPattern = 1, kStaticImportPattern = 2 };

// The query runs on one declaration at a time, matching at the declaration
// itself; the declarations are found by a walk of our own that enters only
// error nodes (a broken file keeps its imports there) and never a class
// body. A cursor let loose on a whole file would spend the square of a
// node's width on a wide run of unnamed nodes, as a hostile file can make.
constexpr std::uint32_t kAtTheDeclaration = 0;

const Query& java_query() {
  static const Query query(tree_sitter_java(), R"q(
      (package_declaration [(scoped_identifier) (identifier)] @package_name)
      (import_declaration (scoped_identifier) @import_path)
      (import_declaration "static" (scoped_identifier) @static_import)
  )q",
                           "valid package, import and static import query");
  return query;
}

// The lines of a text: split at "\n", one "\r" before it dropped; the piece
// after a final "\n" is not a line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (next != end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

}  // namespace

JavaFileInfo parse_java_source(std::string_view text) {
  std::optional<Tree> tree = parse_source(tree_sitter_java(), text);
  if (!tree) {
    JavaFileInfo info;
    info.package_name = std::string(kDefaultPackage);
    return info;
  }
  return read_java_tree(*tree, text);
}

JavaFileInfo read_java_tree(const Tree& tree, std::string_view text) {
  JavaFileInfo info;
  info.package_name = std::string(kDefaultPackage);
  bool package_seen = false;
  // Package and import declarations stand at the top of a file (inside an
  // error node when the file is broken); the declarations and bodies below
  // are never searched.
  for_each_descendant(tree.root(), [&](TSNode top) {
    std::string_view kind = node_kind(top);
    if (ts_node_is_error(top)) return Visit::kDescend;
    if (kind != "package_declaration" && kind != "import_declaration") return Visit::kSkipChildren;
    QueryMatches matches(java_query(), top, text, kAtTheDeclaration);
    while (const QueryMatch* match = matches.next()) {
      if (match->pattern == kPackagePattern) {
        // Only the first package declaration counts.
        if (package_seen) continue;
        package_seen = true;
        for (const TSQueryCapture& capture : match->captures) {
          if (std::optional<std::string> name = declared_name(capture.node, text)) {
            info.package_name = std::move(*name);
            break;
          }
        }
        continue;
      }
      for (const TSQueryCapture& capture : match->captures) {
        std::optional<std::string> name = declared_name(capture.node, text);
        if (!name) continue;
        if (match->pattern == kImportPattern) {
          strip_wildcard(*name);
          if (!name->empty()) info.imports.insert(std::move(*name));
        } else {
          // A static import names a member; its class is imported too.
          std::size_t dot = name->rfind('.');
          if (dot != std::string::npos && dot > 0) info.imports.insert(name->substr(0, dot));
        }
      }
    }
    return Visit::kSkipChildren;
  });
  return info;
}

// A block comment counts only when it opens a line; one that opens after
// code on the same line leaves the following lines counted as code, and a
// short line ("}") counts even inside nothing.
std::uint64_t count_java_code_lines(std::string_view text) {
  std::uint64_t count = 0;
  bool in_comment = false;
  for (std::string_view raw : split_lines(text)) {
    std::string_view line = str_trim(raw);
    if (in_comment) {
      if (line.find("*/") != std::string_view::npos) in_comment = false;
    } else if (line.size() <= 1) {
      count += line.size();
    } else if (line.starts_with("/*")) {
      if (line.find("*/") == std::string_view::npos) in_comment = true;
    } else if (!line.starts_with("//")) {
      ++count;
    }
  }
  return count;
}

// The platform's packages: no workspace project can own them.
bool is_java_platform_import(std::string_view import) {
  for (std::string_view prefix : {"java.", "javax.", "sun.", "com.sun.", "jdk."}) {
    if (import.starts_with(prefix)) return true;
  }
  return false;
}

void compile_java_queries() { (void)java_query(); }

}  // namespace velkor::scanner::jvm
