#include "scanner/common/path_components.h"

namespace velkor::scanner {

static bool is_separator(char c) { return c == '/' || c == '\\'; }

static bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the prefix at the front of `path`: "C:" (2) or "\\server\share".
static std::size_t prefix_length(std::string_view path) {
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
  if (path.size() > 2 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
    std::size_t i = 2;
    while (i < path.size() && !is_separator(path[i])) ++i;  // server
    if (i < path.size()) {
      ++i;
      while (i < path.size() && !is_separator(path[i])) ++i;  // share
    }
    return i;
  }
  return 0;
}

PathComponentCursor::PathComponentCursor(std::string_view path) : path_(path) {}

bool PathComponentCursor::next(PathComponent& out) {
  if (stage_ == Stage::kPrefix) {
    stage_ = Stage::kRoot;
    pos_ = prefix_length(path_);
    if (pos_ > 0) {
      out = {ComponentKind::kPrefix, path_.substr(0, pos_)};
      first_ = false;
      return true;
    }
  }
  if (stage_ == Stage::kRoot) {
    stage_ = Stage::kNames;
    if (pos_ < path_.size() && is_separator(path_[pos_])) {
      while (pos_ < path_.size() && is_separator(path_[pos_])) ++pos_;
      out = {ComponentKind::kRoot, "/"};
      first_ = false;
      return true;
    }
  }
  while (pos_ < path_.size()) {
    std::size_t end = pos_;
    while (end < path_.size() && !is_separator(path_[end])) ++end;
    std::string_view name = path_.substr(pos_, end - pos_);
    pos_ = end;
    while (pos_ < path_.size() && is_separator(path_[pos_])) ++pos_;
    bool first = first_;
    first_ = false;
    if (name == ".") {
      if (!first) continue;  // "." inside a path is no component
      out = {ComponentKind::kCurDir, name};
    } else if (name == "..") {
      out = {ComponentKind::kParentDir, name};
    } else {
      out = {ComponentKind::kNormal, name};
    }
    return true;
  }
  return false;
}

std::vector<PathComponent> split_path_components(std::string_view path) {
  std::vector<PathComponent> out;
  out.reserve(8);  // also keeps g++ 12 from a false -Wstringop-overflow on the first insert
  PathComponentCursor cursor(path);
  PathComponent component{ComponentKind::kNormal, {}};
  while (cursor.next(component)) out.push_back(component);
  return out;
}

bool is_absolute_path_text(std::string_view path) {
  std::size_t prefix = prefix_length(path);
  if (prefix > 2 || (prefix == 0 && !path.empty() && is_separator(path[0]))) return true;  // share or "/"
  return prefix == 2 && path.size() > 2 && is_separator(path[2]);
}

static void append_path_component(std::string& text, const PathComponent& c) {
  if (c.kind == ComponentKind::kRoot) {
    text += '/';
  } else {
    if (!text.empty() && text.back() != '/' && !(text.size() == 2 && text[1] == ':')) text += '/';
    text += c.text;
  }
}

// A path as a walk builds it is cut without splitting either; otherwise both
// paths are walked side by side: most calls test a path against a base it
// does not start with, and those end at the first difference without
// allocating.
bool strip_path_prefix_text(std::string_view path, std::string_view base, std::string& rest) {
  // A base that begins with its root or prefix is no prefix of a path that
  // does not begin with a separator (a relative path, most often).
  if (!base.empty() && is_separator(base[0]) && (path.empty() || !is_separator(path[0]))) return false;
  if (std::optional<std::string_view> plain = plain_path_below(path, base)) {
    rest.assign(*plain);
    return true;
  }
  PathComponentCursor p(path);
  PathComponentCursor b(base);
  PathComponent from_path{ComponentKind::kNormal, {}};
  PathComponent from_base{ComponentKind::kNormal, {}};
  while (b.next(from_base)) {
    if (!p.next(from_path) || !(from_path == from_base)) return false;
  }
  std::string text;
  while (p.next(from_path)) append_path_component(text, from_path);
  rest = std::move(text);
  return true;
}

std::optional<std::string_view> plain_path_below(std::string_view path, std::string_view base) {
  if (base.empty() || is_separator(base.back()) || prefix_length(base) > 0 || !path.starts_with(base)) {
    return std::nullopt;
  }
  if (path.size() == base.size()) return path.substr(path.size());
  if (path[base.size()] != '/') return std::nullopt;
  const std::string_view rest = path.substr(base.size() + 1);
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < rest.size() && rest[end] != '/') {
      if (rest[end] == '\\') return std::nullopt;
      ++end;
    }
    const std::string_view name = rest.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (end == rest.size()) return rest;
    start = end + 1;
  }
}

std::string join_path_components(const std::vector<PathComponent>& components, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < components.size(); ++i) append_path_component(text, components[i]);
  return text;
}

bool relative_path_stays_inside(std::string_view path) {
  long depth = 0;
  for (const PathComponent& component : split_path_components(path)) {
    switch (component.kind) {
      case ComponentKind::kPrefix:
      case ComponentKind::kRoot:
        return false;
      case ComponentKind::kCurDir:
        break;
      case ComponentKind::kParentDir:
        if (--depth < 0) return false;
        break;
      case ComponentKind::kNormal:
        ++depth;
        break;
    }
  }
  return true;
}

std::string lexically_normal_path_text(std::string_view path) {
  std::vector<PathComponent> kept;
  for (const PathComponent& component : split_path_components(path)) {
    switch (component.kind) {
      case ComponentKind::kCurDir:
        break;
      case ComponentKind::kParentDir:
        // A name and the ".." after it cancel; a ".." at the start, or after
        // another, climbs and stays. Above the root there is nothing.
        if (!kept.empty() && kept.back().kind == ComponentKind::kNormal) {
          kept.pop_back();
        } else if (kept.empty() || kept.back().kind == ComponentKind::kParentDir) {
          kept.push_back(component);
        }
        break;
      default:
        kept.push_back(component);
        break;
    }
  }
  return join_path_components(kept);
}

}  // namespace velkor::scanner
