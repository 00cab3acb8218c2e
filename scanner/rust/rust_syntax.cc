#include "scanner/rust/rust_syntax.h"

namespace velkor::scanner::rust {
namespace {

bool is_comment(std::string_view kind) { return kind == "line_comment" || kind == "block_comment"; }

bool is_outer_doc_comment(TSNode node) {
  return is_comment(node_kind(node)) && !ts_node_is_null(ts_node_child_by_field_id(node, rust_fields().outer));
}

TSNode field(TSNode node, TSFieldId id) { return ts_node_child_by_field_id(node, id); }

std::string join_prefix(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string out(prefix);
  out += "::";
  out += name;
  return out;
}

// The segments of a simple path of a use tree (a, a::b::c, self::x, ::a),
// outermost first. Walks down the `path` fields, without recursion.
std::vector<std::string_view> use_path_segments(TSNode node, std::string_view source) {
  std::vector<std::string_view> reversed;
  while (!ts_node_is_null(node)) {
    if (node_kind(node) == "scoped_identifier") {
      TSNode name = field(node, rust_fields().name);
      if (!ts_node_is_null(name)) reversed.push_back(node_text(name, source));
      node = field(node, rust_fields().path);
    } else {
      reversed.push_back(node_text(node, source));
      break;
    }
  }
  return {reversed.rbegin(), reversed.rend()};
}

// Use paths deeper than this are not read: no real code nests so deep, and
// in a hostile file every leaf would cost its whole depth.
constexpr std::size_t kMaxUsePathSegments = 1024;

std::string join_all(const std::vector<std::string_view>& segments, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += "::";
    out += segments[i];
  }
  return out;
}

// The leaves of a use tree in source order, each with the prefix in front
// of it. What a leaf is: a name (identifier, self, super, crate), a rename
// (alias) or a glob.
struct UseLeaf {
  enum class Kind : std::uint8_t { kName, kRename, kGlob } kind;
  std::string prefix;  // path steps joined with "::"
  std::string_view name;
  std::string_view alias;
};

// Depth first with an explicit stack; the path steps above the node being
// looked at are one shared list, cut back to an entry's depth when it is
// taken, so a deep tree costs no copies of its prefixes.
template <typename Visit>
void walk_use_tree(TSNode tree, std::string_view source, const Visit& visit) {
  std::vector<std::string_view> steps;
  std::vector<std::pair<TSNode, std::size_t>> stack{{tree, 0}};
  auto append = [&](TSNode path) {
    std::vector<std::string_view> segments = use_path_segments(path, source);
    steps.insert(steps.end(), segments.begin(), segments.end());
  };
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    steps.resize(depth);
    if (depth > kMaxUsePathSegments) continue;
    std::string_view kind = node_kind(node);
    if (kind == "use_list") {
      std::vector<TSNode> members = item_children(node);
      for (auto it = members.rbegin(); it != members.rend(); ++it) stack.emplace_back(*it, depth);
    } else if (kind == "scoped_use_list") {
      TSNode path = field(node, rust_fields().path);
      if (!ts_node_is_null(path)) append(path);
      TSNode list = field(node, rust_fields().list);
      if (!ts_node_is_null(list)) stack.emplace_back(list, steps.size());
    } else if (kind == "use_wildcard") {
      std::vector<TSNode> children = item_children(node);
      if (!children.empty()) append(children.front());
      visit(UseLeaf{UseLeaf::Kind::kGlob, join_all(steps, steps.size()), {}, {}});
    } else if (kind == "use_as_clause") {
      append(field(node, rust_fields().path));
      TSNode alias = field(node, rust_fields().alias);
      if (steps.size() == depth) continue;
      visit(UseLeaf{UseLeaf::Kind::kRename, join_all(steps, steps.size() - 1), steps.back(),
                    ts_node_is_null(alias) ? std::string_view() : node_text(alias, source)});
    } else {
      append(node);
      if (steps.size() == depth) continue;
      visit(UseLeaf{UseLeaf::Kind::kName, join_all(steps, steps.size() - 1), steps.back(), {}});
    }
  }
}

std::string_view last_segment(std::string_view path) {
  std::size_t at = path.rfind("::");
  return at == std::string_view::npos ? path : path.substr(at + 2);
}

}  // namespace

const RustFields& rust_fields() {
  static const RustFields kFields = [] {
    const TSLanguage* language = tree_sitter_rust();
    auto id = [language](std::string_view field) {
      return ts_language_field_id_for_name(language, field.data(), static_cast<std::uint32_t>(field.size()));
    };
    return RustFields{id("name"), id("path"), id("list"), id("alias"), id("body"), id("outer"), id("argument")};
  }();
  return kFields;
}

std::optional<Tree> parse_rust_source(std::string_view text) {
  std::optional<Tree> tree = parse_source(tree_sitter_rust(), text);
  if (!tree || tree->has_error()) return std::nullopt;
  return tree;
}

// Only the exact text "pub" is plain; pub(crate), pub(super) and pub(in ...)
// are restricted.
Visibility item_visibility(TSNode item, std::string_view source) {
  Visibility visibility = Visibility::kPrivate;
  for_each_named_child(item, [&](TSNode child) {
    if (node_kind(child) != "visibility_modifier") return true;
    visibility = node_text(child, source) == "pub" ? Visibility::kPub : Visibility::kRestricted;
    return false;
  });
  return visibility;
}

std::vector<TSNode> item_children(TSNode node) {
  std::vector<TSNode> children;
  for_each_named_child(node, [&](TSNode child) {
    if (!is_comment(node_kind(child))) children.push_back(child);
    return true;
  });
  return children;
}

void flatten_use_tree_names(TSNode tree, std::string_view source, std::string_view prefix,
                            std::vector<ImportedName>& out) {
  walk_use_tree(tree, source, [&](UseLeaf leaf) {
    if (!prefix.empty()) leaf.prefix = join_prefix(prefix, leaf.prefix);
    switch (leaf.kind) {
      case UseLeaf::Kind::kName:
        if (leaf.name == "self") {
          out.emplace_back(std::string(last_segment(leaf.prefix)), leaf.prefix);
        } else {
          out.emplace_back(std::string(leaf.name), join_prefix(leaf.prefix, leaf.name));
        }
        break;
      case UseLeaf::Kind::kRename:
        out.emplace_back(std::string(leaf.alias), join_prefix(leaf.prefix, leaf.name));
        break;
      case UseLeaf::Kind::kGlob:
        break;
    }
  });
}

std::vector<std::string> flatten_use_tree(TSNode tree, std::string_view source) {
  std::vector<std::string> paths;
  walk_use_tree(tree, source, [&](const UseLeaf& leaf) {
    if (leaf.kind == UseLeaf::Kind::kGlob) return;
    std::string path = leaf.prefix.empty() ? std::string() : "::" + leaf.prefix;
    path += "::";
    path += leaf.name;
    paths.push_back(std::move(path));
  });
  return paths;
}

std::optional<std::string> glob_import_path(TSNode tree, std::string_view source) {
  std::optional<std::string> found;
  walk_use_tree(tree, source, [&](const UseLeaf& leaf) {
    // A glob standing alone (no path step in front) gives nothing.
    if (!found && leaf.kind == UseLeaf::Kind::kGlob && !leaf.prefix.empty()) found = leaf.prefix;
  });
  return found;
}

// Plain comments between the attributes and the item are passed over; any
// other node ends the attributes that belong to it.
std::pair<std::uint64_t, std::uint64_t> use_item_lines(TSNode item) {
  std::uint64_t first = start_line(item);
  for (TSNode node = ts_node_prev_sibling(item); !ts_node_is_null(node); node = ts_node_prev_sibling(node)) {
    std::string_view kind = node_kind(node);
    if (kind == "attribute_item" || is_outer_doc_comment(node)) {
      first = start_line(node);
    } else if (!is_comment(kind)) {
      break;
    }
  }
  return {first, end_line(item)};
}

void collect_module_declaration_names(const std::vector<TSNode>& items, std::string_view source, NameSet& names) {
  for (TSNode item : items) {
    if (node_kind(item) != "mod_item") continue;
    TSNode name = field(item, rust_fields().name);
    if (!ts_node_is_null(name)) names.insert(identifier_text(name, source));
  }
}

std::vector<std::string> declared_submodules(std::string_view text) {
  std::optional<Tree> tree = parse_rust_source(text);
  if (!tree) return {};
  return declared_submodules(*tree, text);
}

std::vector<std::string> declared_submodules(const Tree& tree, std::string_view text) {
  std::vector<std::string> names;
  for (TSNode item : item_children(tree.root())) {
    if (node_kind(item) != "mod_item" || !ts_node_is_null(field(item, rust_fields().body))) continue;
    TSNode name = field(item, rust_fields().name);
    if (!ts_node_is_null(name)) names.push_back(identifier_text(name, text));
  }
  return names;
}

}  // namespace velkor::scanner::rust
