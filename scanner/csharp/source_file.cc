#include "scanner/csharp/source_file.h"

#include <algorithm>

#include "model/unicode_text.h"
#include "scanner/common/name_sets.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/tree_sitter_support.h"

extern "C" const TSLanguage* tree_sitter_c_sharp(void);

namespace velkor::scanner::csharp {
namespace {

// `framework` itself or a namespace below it: "System" and "System.IO",
// not "SystemX".
bool is_framework_namespace(std::string_view name, std::string_view framework) {
  return name == framework || (name.size() > framework.size() && name.starts_with(framework) &&
                               name[framework.size()] == '.');
}

// Whether a code point is a capital letter: ASCII, and the capitals of the
// Latin-1, Latin Extended-A, Greek and Cyrillic blocks.
bool is_capital(char32_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
  if (c >= 0x100 && c <= 0x17F) return c % 2 == 0 && c != 0x138;
  if (c >= 0x391 && c <= 0x3A9) return c != 0x3A2;
  return c >= 0x400 && c <= 0x42F;
}

// A using names a type when its last segment is capitalised; that segment
// is the reference's symbol.
std::string statement_text(std::string_view used) {
  std::size_t dot = used.rfind('.');
  std::string_view last = dot == std::string_view::npos ? used : used.substr(dot + 1);
  if (last.empty()) return {};
  std::size_t pos = 0;
  char32_t first = decode_utf8_at(last, pos);
  return is_capital(first) ? std::string(last) : std::string();
}

// The name a namespace declaration declares, without spaces and line feeds.
void add_namespace(TSNode declaration, std::string_view source, CSharpSource& out) {
  TSNode name = ts_node_child_by_field_name(declaration, "name", 4);
  if (ts_node_is_null(name)) return;
  std::string_view text = node_text(name, source);
  if (!is_valid_utf8(text)) return;
  std::string declared = strip_spaces_and_line_feeds(text);
  if (!declared.empty()) out.declared_namespaces.push_back(std::move(declared));
}

// The last qualified_name or identifier of a using directive names what it
// brings in: an alias comes before its target.
void add_using(TSNode directive, std::string_view source, CSharpSource& out) {
  std::optional<TSNode> name;
  for_each_named_child(directive, [&name](TSNode child) {
    std::string_view kind = node_kind(child);
    if (kind == "qualified_name" || kind == "identifier") name = child;
    return true;
  });
  if (!name) return;
  std::string_view text = node_text(*name, source);
  if (!is_valid_utf8(text)) return;
  std::string used = strip_spaces_and_line_feeds(text);
  if (!used.empty()) out.usings.insert(std::move(used));
}

}  // namespace

CSharpSource parse_csharp_source(std::string_view source) {
  CSharpSource out;
  std::optional<Tree> tree = parse_source(tree_sitter_c_sharp(), source);
  if (!tree) return out;

  // Namespaces and using directives stand at the top of a file, in
  // namespace bodies and in preprocessor blocks around them, never inside a
  // type: only those levels are visited, in source order (pre-order, an
  // explicit stack), so the cost stays linear however deep a broken file
  // nests.
  std::vector<TSNode> stack;
  auto push_children = [&stack](TSNode parent) {
    const std::size_t first = stack.size();
    for_each_named_child(parent, [&stack](TSNode child) {
      stack.push_back(child);
      return true;
    });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());  // the first child on top
  };
  push_children(tree->root());
  while (!stack.empty()) {
    TSNode node = stack.back();
    stack.pop_back();
    std::string_view kind = node_kind(node);
    if (kind == "using_directive") {
      add_using(node, source, out);
    } else if (kind == "namespace_declaration" || kind == "file_scoped_namespace_declaration") {
      add_namespace(node, source, out);
      TSNode body = ts_node_child_by_field_name(node, "body", 4);
      if (!ts_node_is_null(body)) push_children(body);
    } else if (kind.starts_with("preproc_") || kind == "ERROR") {
      push_children(node);
    }
  }
  if (!out.declared_namespaces.empty()) out.namespace_name = out.declared_namespaces.front();
  return out;
}

std::uint64_t count_csharp_lines(std::string_view source) {
  // A block comment is followed only when it opens at the start of a line;
  // one opened after code does not hide the lines after it.
  std::uint64_t count = 0;
  bool in_block_comment = false;
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = trim_unicode_white_space(source.substr(start, end - start));
    start = end + 1;
    if (in_block_comment) {
      if (line.find("*/") != std::string_view::npos) in_block_comment = false;
    } else if (line.size() < 2) {
      count += line.size();
    } else if (line.starts_with("/*")) {
      in_block_comment = line.find("*/", 2) == std::string_view::npos;
    } else if (!line.starts_with("//")) {
      ++count;
    }
  }
  return count;
}

void add_namespace_owners(const std::vector<std::string>& declared, const std::string& package,
                          NamespaceOwners& owners) {
  for (const std::string& name : declared) {
    if (name == kDefaultNamespace || is_framework_namespace(name, "System") ||
        is_framework_namespace(name, "Microsoft")) {
      continue;
    }
    owners.try_emplace(name, package);
  }
}

std::optional<std::string> namespace_owner(std::string_view used, const NamespaceOwners& owners) {
  if (is_framework_namespace(used, "System")) return std::nullopt;
  // From the whole name down to its first segment, cut at "." only.
  std::string_view prefix = used;
  for (;;) {
    auto it = owners.find(prefix);
    if (it != owners.end()) return it->second;
    std::size_t dot = prefix.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    prefix = prefix.substr(0, dot);
  }
}

std::vector<DependencyReference> csharp_using_references(const std::set<std::string>& usings,
                                                         const NamespaceOwners& owners, bool keep_external) {
  std::vector<DependencyReference> out;
  for (const std::string& used : usings) {
    if (is_framework_namespace(used, "System")) continue;
    if (std::optional<std::string> owner = namespace_owner(used, owners)) {
      out.emplace_back(std::move(*owner), replace_all(used, ".", "::"), statement_text(used));
    } else if (keep_external) {
      out.emplace_back(std::string(), std::nullopt, statement_text(used));
    }
  }
  return out;
}

}  // namespace velkor::scanner::csharp
