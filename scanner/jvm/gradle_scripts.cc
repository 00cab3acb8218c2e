#include "scanner/jvm/gradle_scripts.h"

#include <array>
#include <unordered_set>

#include <re2/re2.h>

#include "scanner/common/dir_walk.h"
#include "scanner/common/text_helpers.h"

namespace velkor::scanner::jvm {
namespace fs = std::filesystem;
namespace {

// RE2's \s and \w are ASCII only; Gradle scripts are matched with the
// Unicode classes written out.
#define VELKOR_WS_CHARS "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
#define VELKOR_WS "[" VELKOR_WS_CHARS "]"
#define VELKOR_WORD "[\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}]"

// Every non-overlapping match of `pattern` in `text`, left to right, each
// as its capture groups (a group that took no part is empty).
// RE2 has no match iterator: each search restarts after the previous
// match. The patterns never match the empty text, but a guard steps on
// anyway so a bad pattern cannot loop.
template <std::size_t N>
std::vector<std::array<std::string, N>> all_matches(const RE2& pattern, std::string_view text) {
  std::vector<std::array<std::string, N>> matches;
  if (!pattern.ok()) return matches;
  re2::StringPiece input(text.data(), text.size());
  std::array<re2::StringPiece, N + 1> groups;
  std::size_t pos = 0;
  while (pos <= text.size() &&
         pattern.Match(input, pos, text.size(), RE2::UNANCHORED, groups.data(), static_cast<int>(N + 1))) {
    std::array<std::string, N> match;
    for (std::size_t i = 0; i < N; ++i) match[i] = std::string(groups[i + 1].data(), groups[i + 1].size());
    matches.push_back(std::move(match));
    std::size_t end = static_cast<std::size_t>(groups[0].data() - text.data()) + groups[0].size();
    pos = groups[0].empty() ? end + 1 : end;
  }
  return matches;
}

// The include list of one call: strip the leading ':'s and keep each new,
// non-empty path.
// Repeats are dropped across all phases of one reader call, so an include
// found by two phases is listed once, where it was first found.
class IncludeList {
 public:
  void add(std::string_view captured) {
    std::string_view path = str_trim_start_matches_char(captured, ':');
    if (path.empty()) return;
    if (seen_.insert(std::string(path)).second) paths_.emplace_back(path);
  }
  std::vector<std::string> take() { return std::move(paths_); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> paths_;
};

// Whether an include's argument list goes on after `line`: a parenthesis
// opened outside quotes is still open, or (without parentheses) the line
// ends with ','. `depth` and `opened` carry over from line to line.
// include ':a',
//         ':b'          -> the trailing ',' carries the list on
// include(
//     ':a', ':b')      -> the open parenthesis does
bool argument_list_continues(std::string_view line, int& depth, bool& opened) {
  char quote = 0;
  for (char c : line) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
      opened = true;
    } else if (c == ')') {
      if (depth > 0) --depth;
    }
  }
  if (opened) return depth > 0;
  return !line.empty() && line.back() == ',';
}

// The line phase of both settings readers: every quoted text on a line that
// `starts_include` accepts, and on the lines its argument list goes on to.
template <typename StartsInclude>
void add_include_lines(std::string_view text, const RE2& quoted, const StartsInclude& starts_include,
                       IncludeList& includes) {
  std::vector<std::string_view> lines = trimmed_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!starts_include(lines[i])) continue;
    int depth = 0;
    bool opened = false;
    for (;;) {
      for (const auto& match : all_matches<1>(quoted, lines[i])) includes.add(match[0]);
      if (!argument_list_continues(lines[i], depth, opened) || i + 1 >= lines.size()) break;
      ++i;
    }
  }
}

// group:name of a notation group:name:version[:classifier]; "a::b" keeps
// an empty name ("a:"), a text without ':' is no notation at all.
std::string first_two_fields(std::string_view coordinates, bool& ok) {
  std::size_t colon = coordinates.find(':');
  ok = colon != std::string_view::npos;
  if (!ok) return {};
  std::size_t second_end = coordinates.find(':', colon + 1);
  return std::string(coordinates.substr(0, second_end == std::string_view::npos ? coordinates.size() : second_end));
}

std::string project_path_text(std::string_view captured) {
  std::string path(str_trim_start_matches_char(captured, ':'));
  for (char& c : path) {
    if (c == ':') c = '/';
  }
  return path;
}

}  // namespace

// Three phases, each adding what the earlier ones did not: the first
// argument of every include, includeFlat projects (looked for under the
// root like any other), and every quoted text of the lines an include
// statement spans.
std::vector<std::string> parse_settings_gradle_includes(std::string_view text) {
  static const RE2 kInclude("include" VELKOR_WS "*[(" VELKOR_WS_CHARS "]+['\"]([^'\"]+)['\"]");
  static const RE2 kIncludeFlat("includeFlat" VELKOR_WS "*[(" VELKOR_WS_CHARS "]+['\"]([^'\"]+)['\"]");
  static const RE2 kQuoted("['\"]([^'\"]+)['\"]");
  IncludeList includes;
  for (const auto& match : all_matches<1>(kInclude, text)) includes.add(match[0]);
  for (const auto& match : all_matches<1>(kIncludeFlat, text)) includes.add(match[0]);
  add_include_lines(
      text, kQuoted,
      [](std::string_view line) {
        return line.size() >= 7 && line.starts_with("include") && !line.starts_with("includeFlat");
      },
      includes);
  return includes.take();
}

// A Kotlin script always calls include with parentheses; a single-argument
// call is taken anywhere (also over several lines), a longer one through
// the lines it spans.
std::vector<std::string> parse_settings_kts_includes(std::string_view text) {
  static const RE2 kInclude("include" VELKOR_WS "*\\(" VELKOR_WS "*[\"']([^\"']+)[\"']" VELKOR_WS "*\\)");
  static const RE2 kQuoted("[\"']([^\"']+)[\"']");
  IncludeList includes;
  for (const auto& match : all_matches<1>(kInclude, text)) includes.add(match[0]);
  add_include_lines(
      text, kQuoted, [](std::string_view line) { return line.size() >= 8 && line.starts_with("include("); },
      includes);
  return includes.take();
}

// Four shapes, Groovy and Kotlin, project and outside dependencies. The
// inner project(...) call of the Kotlin project form also matches the
// third pattern with "project" as its word, which no configuration is.
std::vector<GradleDependency> parse_gradle_dependency_lines(std::string_view text) {
  // Groovy project form; ':' inside the path is admitted so that
  // project(':libs:core') yields libs/core like its Kotlin form.
  static const RE2 kGroovyProject("(" VELKOR_WORD "+)" VELKOR_WS "+project" VELKOR_WS "*\\(" VELKOR_WS
                                  "*['\":]+([^'\"\\)]+)['\"]?" VELKOR_WS "*\\)");
  static const RE2 kGroovyExternal("(" VELKOR_WORD "+)" VELKOR_WS "+['\"]([^'\"]+:[^'\"]+)['\"]");
  static const RE2 kKotlinExternal("(" VELKOR_WORD "+)" VELKOR_WS "*\\(" VELKOR_WS "*[\"']([^\"']+:[^\"']+)[\"']" VELKOR_WS
                                   "*\\)");
  static const RE2 kKotlinProject("(" VELKOR_WORD "+)" VELKOR_WS "*\\(" VELKOR_WS "*project" VELKOR_WS "*\\(" VELKOR_WS
                                  "*[\"']:?([^\"']+)[\"']" VELKOR_WS "*\\)" VELKOR_WS "*\\)");
  struct Pattern {
    const RE2* re;
    GradleDependency::Kind kind;
  };
  const Pattern patterns[] = {{&kGroovyProject, GradleDependency::Kind::Project},
                              {&kGroovyExternal, GradleDependency::Kind::External},
                              {&kKotlinExternal, GradleDependency::Kind::External},
                              {&kKotlinProject, GradleDependency::Kind::Project}};
  std::vector<GradleDependency> dependencies;
  for (const Pattern& pattern : patterns) {
    for (const auto& match : all_matches<2>(*pattern.re, text)) {
      if (!is_known_gradle_configuration(match[0])) continue;
      GradleDependency dependency{GradleConfiguration::parse(match[0]), pattern.kind, {}};
      if (pattern.kind == GradleDependency::Kind::Project) {
        dependency.text = project_path_text(match[1]);
        if (dependency.text.empty()) continue;
      } else {
        bool ok = false;
        dependency.text = first_two_fields(match[1], ok);
        if (!ok) continue;
      }
      dependencies.push_back(std::move(dependency));
    }
  }
  dedupe_gradle_dependencies(dependencies);
  return dependencies;
}

// A subproject may name its script after itself (core/core.gradle), a
// common layout of large Groovy builds.
std::optional<fs::path> find_gradle_build_file(const fs::path& dir) {
  for (const char* name : {"build.gradle.kts", "build.gradle"}) {
    if (entry_exists(dir, name)) return dir / name;
  }
  fs::path name = dir.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string own = name.string() + ".gradle";
  if (entry_exists(dir, own)) return dir / own;
  return std::nullopt;
}

std::optional<std::string> settings_root_project_name(std::string_view text) {
  static const RE2 kRootName("rootProject\\.name" VELKOR_WS "*=" VELKOR_WS "*[\"']([^\"']+)[\"']");
  std::vector<std::array<std::string, 1>> matches = all_matches<1>(kRootName, text);
  if (matches.empty()) return std::nullopt;
  return std::move(matches.front()[0]);
}

}  // namespace velkor::scanner::jvm
