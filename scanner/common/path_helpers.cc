#include "scanner/common/path_helpers.h"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

#include "model/block_lookup.h"
#include "scanner/common/path_components.h"

namespace velkor::scanner {

// The path relative to `root` with '/' between names, when it lies under it.
static void strip_one(std::string& path, std::string_view root) {
  if (std::optional<std::string> rest = strip_path_text_prefix(path, root)) {
    std::string text = lossy_utf8(*rest);
    std::replace(text.begin(), text.end(), '\\', '/');
    path = std::move(text);
  }
}

void strip_path_prefix_in_block(BuildingBlock& block, std::string_view root) {
  // Explicit stack: the tree is as deep as the workspace's folders.
  std::vector<BuildingBlock*> stack = {&block};
  while (!stack.empty()) {
    BuildingBlock* current = stack.back();
    stack.pop_back();
    strip_one(current->path, root);
    for (DependencyReference& reference : current->references) {
      if (reference.location) strip_one(reference.location->file, root);
    }
    for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(&*it);
  }
}

std::vector<std::string> collect_capture_paths(const re2::RE2& pattern, std::string_view text) {
  std::vector<std::string> out;
  if (pattern.NumberOfCapturingGroups() < 1) return out;
  re2::StringPiece groups[2];
  const re2::StringPiece input(text.data(), text.size());
  std::size_t pos = 0;
  std::size_t last_end = std::string_view::npos;  // end of the previous non-empty match
  while (pos <= text.size() && pattern.Match(input, pos, text.size(), re2::RE2::UNANCHORED, groups, 2)) {
    const std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t end = start + groups[0].size();
    // An empty match right where the previous match ended is not a match of
    // its own ("a*" over "baab" finds "", "aa", "").
    const bool counts = !(groups[0].empty() && start == last_end);
    if (counts && groups[1].data() != nullptr) {
      std::string path(groups[1].data(), groups[1].size());
      std::replace(path.begin(), path.end(), '\\', '/');
      out.push_back(std::move(path));
    }
    if (groups[0].empty()) {
      // Go on after the next whole character.
      if (end >= text.size()) break;
      std::size_t next = end + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      pos = next;
    } else {
      pos = end;
      last_end = end;
    }
  }
  return out;
}

std::vector<std::string_view> path_component_texts(std::string_view path) {
  std::vector<std::string_view> out;
  for (const PathComponent& component : split_path_components(path)) {
    if (is_valid_utf8(component.text)) out.push_back(component.text);
  }
  return out;
}

std::vector<std::string> path_component_strings(std::string_view path) {
  std::vector<std::string> out;
  for (const PathComponent& component : split_path_components(path)) out.push_back(lossy_utf8(component.text));
  return out;
}

std::vector<std::string> path_name_strings(std::string_view path) {
  std::vector<std::string> out;
  for (const PathComponent& component : split_path_components(path)) {
    if (component.kind == ComponentKind::kNormal) out.push_back(lossy_utf8(component.text));
  }
  return out;
}

}  // namespace velkor::scanner
