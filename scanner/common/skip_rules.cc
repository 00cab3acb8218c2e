#include "scanner/common/skip_rules.h"

#include <array>

#include "scanner/common/path_components.h"

namespace velkor::scanner {

// Lower-cased by full Unicode rules, no character outside ASCII maps onto
// any of these names (the only non-ASCII letter that lower-cases to ASCII is
// the Kelvin sign, to 'k', which none of them holds), so an ASCII-only
// comparison gives the same answers.
static constexpr std::array<std::string_view, 11> kSkippedNames = {
    "obj", "tmp", "dist", "venv", "temp", "build", "target", "vendor", "coverage", "__pycache__", "node_modules"};

static bool equals_ascii_lower(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_skipped_dir_name(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '.' && name != "." && name != "..") return true;
  for (std::string_view skipped : kSkippedNames) {
    if (equals_ascii_lower(name, skipped)) return true;
  }
  return false;
}

// Whether `needle` occurs as a consecutive run inside `haystack`.
static bool contains_run(const std::vector<PathComponent>& haystack, const std::vector<PathComponent>& needle) {
  if (needle.empty() || needle.size() > haystack.size()) return false;
  for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    bool all = true;
    for (std::size_t i = 0; i < needle.size() && all; ++i) {
      all = haystack[start + i].kind == needle[i].kind && haystack[start + i].text == needle[i].text;
    }
    if (all) return true;
  }
  return false;
}

static std::vector<PathComponent> valid_components(std::string_view text) {
  std::vector<PathComponent> components = split_path_components(text);
  std::erase_if(components, [](const PathComponent& c) { return !is_valid_utf8(c.text); });
  return components;
}

bool is_ignored_path(const std::filesystem::path& path, const std::filesystem::path& root,
                     const std::optional<std::vector<std::string>>& ignore_paths) {
  const std::string& path_text = path.native();
  // Skipped names count only below the root: a workspace stored under
  // /home/me/build/ws is scanned like any other. Every file of a walk asks,
  // so the components are walked where they stand, never copied.
  auto skipped = [](const PathComponent& c) {
    return c.kind == ComponentKind::kNormal && is_skipped_dir_name(c.text) && is_valid_utf8(c.text);
  };
  PathComponentCursor below(path_text);
  PathComponent component{ComponentKind::kNormal, {}};
  bool below_root = false;
  if (!root.empty()) {
    PathComponentCursor root_cursor(root.native());
    PathComponent root_component{ComponentKind::kNormal, {}};
    below_root = true;
    while (below_root && root_cursor.next(root_component)) {
      below_root = below.next(component) && component == root_component;
    }
  }
  if (!below_root) below = PathComponentCursor(path_text);
  while (below.next(component)) {
    if (skipped(component)) return true;
  }

  if (!ignore_paths) return false;
  std::vector<PathComponent> whole = valid_components(path_text);
  for (const std::string& ignore : *ignore_paths) {
    if (contains_run(whole, valid_components(ignore))) return true;
  }
  return false;
}

bool matches_ignore_path_below_root(const std::filesystem::path& path, const std::filesystem::path& root,
                                    const std::optional<std::vector<std::string>>& ignore_paths) {
  if (!ignore_paths) return false;
  std::vector<std::string> relative_ignores, absolute_ignores;
  for (const std::string& ignore : *ignore_paths) {
    (is_absolute_path_text(ignore) ? absolute_ignores : relative_ignores).push_back(ignore);
  }
  std::string below_root;
  if (!strip_path_prefix_text(path.native(), root.native(), below_root)) below_root = path.native();
  // A path given as its own root: only the ignore paths are tested.
  const std::filesystem::path relative(below_root);
  return is_ignored_path(relative, relative, relative_ignores) || is_ignored_path(path, path, absolute_ignores);
}

}  // namespace velkor::scanner
