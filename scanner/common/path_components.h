#pragma once
// Path components as text, by the same rules on every system: '/' and '\'
// both separate, "C:" or "\\server\share" at the front is a prefix, a
// separator right after it (or at the start) is the root, runs of
// separators and a "." inside the path make no component, a leading "." does.
//   "C:\ws\src/./a.rs" -> [prefix "C:", root, "ws", "src", "a.rs"]
//   "./a//b/"          -> [".", "a", "b"]

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// is_valid_utf8 and lossy_utf8, which the scanners apply to path texts.
#include "model/unicode_text.h"

namespace velkor::scanner {

enum class ComponentKind : unsigned char { kPrefix, kRoot, kCurDir, kParentDir, kNormal };

struct PathComponent {
  ComponentKind kind;
  std::string_view text;  // the name, "." or "..", the prefix; "/" for the root

  bool operator==(const PathComponent& other) const { return kind == other.kind && text == other.text; }
};

// Walks the components of a path one at a time, without allocating.
class PathComponentCursor {
 public:
  explicit PathComponentCursor(std::string_view path);
  // The next component, or false at the end.
  bool next(PathComponent& out);

 private:
  enum class Stage : unsigned char { kPrefix, kRoot, kNames };
  std::string_view path_;
  std::size_t pos_ = 0;
  Stage stage_ = Stage::kPrefix;
  bool first_ = true;
};

// Views into `path`, which must outlive the result.
std::vector<PathComponent> split_path_components(std::string_view path);

// Whether a path written relative to some directory names that directory or
// a place below it: no prefix or root, and no ".." that climbs above the
// start ("a/../b" stays, "../x", "a/../../x" and "/srv" leave).
bool relative_path_stays_inside(std::string_view path);

// Absolute: a root after an optional prefix (a leading "/" counts, as
// "C:\" and "\\server\share\" do). "C:foo" is not absolute.
bool is_absolute_path_text(std::string_view path);

// When the components of `base` are a prefix of those of `path`, the rest
// joined with '/'; an equal path gives "". Otherwise nothing.
//   relative_path_text("/w/repo/src/a.rs", "/w") -> "repo/src/a.rs"
bool strip_path_prefix_text(std::string_view path, std::string_view base, std::string& rest);

// The rest of `path` below `base` when `path` is the text of `base`, then
// "/" and plain names (none empty, "." or "..", none holding a backslash), as a
// walk from `base` builds its paths: then it is the text
// strip_path_prefix_text gives, found without splitting either path. An
// equal path gives "". Nothing for any other path (or a `base` that ends in
// a separator or starts with a drive or share), which strip_path_prefix_text
// then decides.
std::optional<std::string_view> plain_path_below(std::string_view path, std::string_view base);

// The path with its "." components dropped and each name followed by ".."
// cancelled, joined as join_path_components does; by name only, links are
// not resolved. Two member entries that name one folder give one text:
//   "m1", "./m1/.", "m1/../m1" -> "m1";  "../x/./y" -> "../x/y";  "." -> ""
std::string lexically_normal_path_text(std::string_view path);

// The components from index `from` on as one text: the prefix, "/" for the
// root, names joined with '/'.
std::string join_path_components(const std::vector<PathComponent>& components, std::size_t from = 0);

}  // namespace velkor::scanner
