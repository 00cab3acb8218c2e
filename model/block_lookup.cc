#include "model/block_lookup.h"

#include <algorithm>
#include <cstdint>

#include "model/escaping.h"
#include "model/text_split.h"

namespace velkor {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// One path component for comparison: a drive ("c:", letter lower-cased so
// that C: and c: match), the root, or a name ("." and ".." included).
enum class PieceKind : std::uint8_t { Drive, Root, Name };
struct Piece {
  PieceKind kind;
  std::string_view text;
  char drive = 0;

  bool operator==(const Piece& other) const {
    if (kind != other.kind) return false;
    if (kind == PieceKind::Drive) return drive == other.drive;
    return kind == PieceKind::Root || text == other.text;
  }
};

//   "C:\ws\./a//b/" -> [drive c, root, "ws", "a", "b"]
//   "./a/./b"       -> [".", "a", "b"]
std::vector<Piece> path_pieces(std::string_view path) {
  std::vector<Piece> out;
  std::size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    char letter = path[0] >= 'A' && path[0] <= 'Z' ? static_cast<char>(path[0] - 'A' + 'a') : path[0];
    out.push_back({PieceKind::Drive, path.substr(0, 2), letter});
    i = 2;
  }
  if (i < path.size() && is_separator(path[i])) out.push_back({PieceKind::Root, path.substr(i, 1)});
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    std::size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > i) {
      std::string_view name = path.substr(i, end - i);
      if (name != "." || out.empty()) out.push_back({PieceKind::Name, name});
    }
    i = end;
  }
  return out;
}

bool starts_with_pieces(const std::vector<Piece>& path, const std::vector<Piece>& base) {
  return base.size() <= path.size() && std::equal(base.begin(), base.end(), path.begin());
}

// The pieces of `path` after `base` when it lies under it, else all of them.
std::vector<Piece> relative_pieces(std::string_view path, const std::vector<Piece>& base) {
  std::vector<Piece> pieces = path_pieces(path);
  if (starts_with_pieces(pieces, base)) {
    pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(base.size()));
  }
  return pieces;
}

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += "::";
    out += names[i];
  }
  return out;
}

}  // namespace

std::string underscore_form(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

std::string dash_form(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

bool equal_underscore_form(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] == '-' ? '_' : a[i];
    const char y = b[i] == '-' ? '_' : b[i];
    if (x != y) return false;
  }
  return true;
}

void collect_module_blocks(const BuildingBlock& block, std::vector<const BuildingBlock*>& out) {
  // Pre-order walk; children pushed in reverse so they come off in order.
  std::vector<const BuildingBlock*> stack = {&block};
  while (!stack.empty()) {
    const BuildingBlock* current = stack.back();
    stack.pop_back();
    if (current->kind != BuildingBlockKind::Group) {
      out.push_back(current);
      continue;
    }
    for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(&*it);
  }
}

std::vector<const BuildingBlock*> list_packages(const std::vector<BuildingBlock>& roots) {
  std::vector<const BuildingBlock*> out;
  for (const BuildingBlock& root : roots) collect_module_blocks(root, out);
  return out;
}

std::vector<const BuildingBlock*> language_roots(const std::vector<BuildingBlock>& roots) {
  std::vector<const BuildingBlock*> out;
  if (roots.size() <= 1) return out;
  for (const BuildingBlock& root : roots) {
    if (!root.is_language_root()) return {};
    out.push_back(&root);
  }
  return out;
}

ModulePathSet module_path_set(const std::vector<BuildingBlock>& roots) {
  ModulePathSet set;
  for (const BuildingBlock* package : list_packages(roots)) {
    set.insert(package->name);
    set.insert(underscore_form(package->name));
  }
  return set;
}

ReferenceClass classify_module_reference(const DependencyReference& reference, std::string_view current_package,
                                         const ModulePathSet& packages) {
  const std::string& target = reference.target;
  if (target == current_package) return ReferenceClass::SamePackage;
  const std::string normalized = underscore_form(target);
  if (normalized == underscore_form(current_package)) return ReferenceClass::SamePackage;
  if (packages.contains(target)) return ReferenceClass::Internal;
  if (packages.contains(normalized)) return ReferenceClass::Internal;
  return ReferenceClass::External;
}

Status<WorkspaceLoadError> find_block_by_path(const std::vector<BuildingBlock>& roots, std::string_view module_path) {
  const std::vector<const BuildingBlock*> packages = list_packages(roots);
  const std::vector<std::string_view> segments = collect_split_segments(module_path, "::");

  const BuildingBlock* reached = nullptr;
  for (const BuildingBlock* package : packages) {
    if (package->name == segments.front()) {
      reached = package;
      break;
    }
  }
  for (std::size_t i = 1; reached != nullptr && i < segments.size(); ++i) {
    const BuildingBlock* next = nullptr;
    for (const BuildingBlock& child : reached->children) {
      if (child.name == segments[i]) {
        next = &child;
        break;
      }
    }
    reached = next;
  }
  if (reached != nullptr) return Ok();

  std::vector<std::string_view> names;
  names.reserve(packages.size());
  for (const BuildingBlock* package : packages) names.push_back(package->name);
  std::stable_sort(names.begin(), names.end());
  // The name asked for and the package names are shown escaped: neither
  // may start a line of the error text.
  std::string listed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) listed += ", ";
    listed += escape_control_characters(names[i]);
  }
  std::string text = "No building block named `";
  text += escape_control_characters(module_path);
  text += "`. Pass a `pkg::module` name or a file path relative to the workspace root. Packages: ";
  text += listed;
  return Err(WorkspaceLoadError::other(std::move(text)));
}

Result<std::string, WorkspaceLoadError> resolve_block_name(const std::vector<BuildingBlock>& roots,
                                                           std::string_view workspace_dir,
                                                           std::string_view argument) {
  std::string rel;
  if (std::optional<std::string> stripped = strip_path_text_prefix(argument, workspace_dir)) {
    rel = std::move(*stripped);
  } else {
    rel = std::string(argument);
  }
  if (std::optional<std::string> found = find_file_block_in_packages(list_packages(roots), workspace_dir, rel)) {
    return std::move(*found);
  }
  if (argument.empty()) return std::string();
  if (argument.find('/') == std::string_view::npos) return std::string(argument);
  // npm scoped packages carry a '/' in their name: "@scope/pkg::a::b" is a
  // module path when its first segment names a package.
  if (const std::vector<std::string> segments = split_module_path(argument); !segments.empty()) {
    const std::string wanted = underscore_form(segments.front());
    for (const BuildingBlock* package : list_packages(roots)) {
      if (underscore_form(package->name) == wanted) return std::string(argument);
    }
  }
  std::string text = "`";
  text += escape_control_characters(argument);
  text +=
      "` looks like a file path, but no scanned building block has that path. Pass a path relative to the "
      "workspace root, or a `pkg::module` name.";
  return Err(WorkspaceLoadError::other(std::move(text)));
}

std::optional<std::string> find_file_block_in_packages(const std::vector<const BuildingBlock*>& packages,
                                                       std::string_view workspace_dir, std::string_view rel_path) {
  for (const BuildingBlock* package : packages) {
    std::vector<std::string> names;
    if (std::optional<std::string> found =
            find_file_block(std::span<const BuildingBlock>(package, 1), workspace_dir, rel_path, names)) {
      return found;
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_file_block(std::span<const BuildingBlock> blocks, std::string_view workspace_dir,
                                           std::string_view rel_path, std::vector<std::string>& names) {
  const std::vector<Piece> base = path_pieces(workspace_dir);
  const std::vector<Piece> wanted = path_pieces(rel_path);
  const std::size_t depth_given = names.size();

  // Depth first, a block before its children. Each frame is a list being
  // walked; the name of the block that owns a child list stays on `names`
  // until that list is done.
  struct Frame {
    std::span<const BuildingBlock> list;
    std::size_t next = 0;
  };
  std::vector<Frame> frames = {{blocks, 0}};
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next == frame.list.size()) {
      frames.pop_back();
      if (!frames.empty()) names.pop_back();
      continue;
    }
    const BuildingBlock& block = frame.list[frame.next++];
    names.push_back(block.name);
    if ((!block.path.empty() && relative_pieces(block.path, base) == wanted) ||
        (!block.source_file.empty() && relative_pieces(block.source_file, base) == wanted)) {
      std::string found = join_names(names);
      names.resize(depth_given);
      return found;
    }
    if (!block.children.empty()) {
      frames.push_back({std::span<const BuildingBlock>(block.children), 0});
    } else {
      names.pop_back();
    }
  }
  return std::nullopt;
}

bool path_text_equals(std::string_view a, std::string_view b) { return path_pieces(a) == path_pieces(b); }

std::optional<std::string> strip_path_text_prefix(std::string_view path, std::string_view base) {
  const std::vector<Piece> pieces = path_pieces(path);
  const std::vector<Piece> base_pieces = path_pieces(base);
  if (!starts_with_pieces(pieces, base_pieces)) return std::nullopt;
  std::string rest;
  const Piece* previous = nullptr;
  for (std::size_t i = base_pieces.size(); i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.kind == PieceKind::Root) {
      rest += '/';
    } else {
      // Names are joined with '/', except right after a root or a drive.
      if (previous != nullptr && previous->kind == PieceKind::Name) rest += '/';
      rest += piece.text;
    }
    previous = &piece;
  }
  return rest;
}

std::size_t max_module_depth_except(const ModulePathSet& module_paths, std::string_view skipped, std::size_t start) {
  std::size_t deepest = start;
  for (const std::string& path : module_paths) {
    if (path == skipped) continue;
    deepest = std::max(deepest, collect_split_segments(path, "::").size() - 1);
  }
  return deepest;
}

std::vector<std::string> split_module_path(std::string_view text) { return collect_trimmed_parts(text, "::"); }

std::vector<std::string> copy_block_names(const std::vector<const BuildingBlock*>& blocks) {
  std::vector<std::string> out;
  out.reserve(blocks.size());
  for (const BuildingBlock* block : blocks) out.push_back(block->name);
  return out;
}

}  // namespace velkor
