#include "scanner/jvm/gradle_kotlin_dsl.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "model/log.h"
#include "model/unicode_text.h"
#include "scanner/common/text_helpers.h"
#include "scanner/common/tree_sitter_support.h"
#include "scanner/jvm/syntax_nodes.h"

extern "C" const TSLanguage* tree_sitter_kotlin(void);

namespace velkor::scanner::jvm {
namespace {

constexpr std::string_view kLogTarget = "velkor_scanner::kotlin::gradle_parser";

// The queries run on one call at a time, matching at the call itself
// (depth 0): the calls are found by a walk of our own over the tree. The
// runtime's query cursor, let loose on a whole script, spends the square of
// a node's width on a wide run of unnamed nodes (an error node of thousands
// of parentheses), so a hostile script could stall it; the walk is linear.
constexpr std::uint32_t kAtTheCall = 0;

// Every call_expression of the tree, in document order.
template <typename Fn>
void for_each_call(const Tree& tree, const Fn& fn) {
  for_each_descendant(tree.root(), [&](TSNode node) {
    if (node_kind(node) == "call_expression") fn(node);
    return Visit::kDescend;
  });
}

// The three queries of the readers, compiled once per process on first use
// and shared read-only. The include queries test the callee's name with
// #eq?, which the shared query support evaluates. The predicate stands
// inside the pattern's parentheses: written after them it would form a
// pattern of its own, and every call with a string argument
// (includeBuild("build-logic"), enableFeaturePreview("X")) would count as
// an include.
struct GradleQueries {
  Query include_strings;
  Query include_calls;
  Query dependency_calls;

  GradleQueries()
      : include_strings(tree_sitter_kotlin(), R"q(
        (call_expression
          (identifier) @func_name
          (value_arguments
            (value_argument
              (string_literal
                (string_content) @module_name)))
          (#eq? @func_name "include"))
    )q",
                        "valid include query"),
        include_calls(tree_sitter_kotlin(), R"q(
        ((call_expression
          (identifier) @func_name) @include_call
         (#eq? @func_name "include"))
    )q",
                      "valid include call query"),
        dependency_calls(tree_sitter_kotlin(), R"q(
        (call_expression
          (identifier) @scope
          (value_arguments) @args) @dep_call
    )q",
                         "valid dependency query") {}
};

const GradleQueries& gradle_queries() {
  static const GradleQueries queries;
  return queries;
}

constexpr std::array<std::string_view, 10> kDependencyScopes = {
    "api",
    "compileOnly",
    "runtimeOnly",
    "implementation",
    "testCompileOnly",
    "testRuntimeOnly",
    "testImplementation",
    "debugImplementation",
    "releaseImplementation",
    "androidTestImplementation",
};

// A node's text when it is valid UTF-8.
std::optional<std::string_view> valid_text(TSNode node, std::string_view source) {
  std::string_view text = node_text(node, source);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<Tree> parse_script(std::string_view text, const char* failure) {
  std::optional<Tree> tree = parse_source(tree_sitter_kotlin(), text);
  if (!tree) log::warn(kLogTarget, failure);
  return tree;
}

// Every string below an include call, depth first in document order; a
// string's own children are not visited.
void collect_include_strings(TSNode call, std::string_view source, std::vector<std::string>& out) {
  for_each_descendant(call, [&](TSNode node) {
    std::string_view kind = node_kind(node);
    if (kind != "string_content" && kind != "string_literal") return Visit::kDescend;
    if (std::optional<std::string_view> text = valid_text(node, source)) {
      std::string_view cleaned = str_trim_start_matches_char(*text, ':');
      cleaned = str_trim_matches_char(cleaned, '"');
      cleaned = str_trim_matches_char(cleaned, '\'');
      if (!cleaned.empty()) out.emplace_back(cleaned);
    }
    return Visit::kSkipChildren;
  });
}

// The first (or the last) child of a kind.
std::optional<TSNode> child_of_kind(TSNode node, std::string_view kind, bool last) {
  std::optional<TSNode> found;
  for_each_child(node, [&](TSNode child) {
    if (node_kind(child) == kind) found = child;
    return last || !found;
  });
  return found;
}

// A project(...) call gives a project path; otherwise the first string of
// the argument, when it is a notation group:name[:version], gives an
// outside dependency (a call such as platform(...) around it is looked
// through, kotlin("stdlib") and version-catalog accessors give nothing).
std::optional<GradleDependency> read_value_argument(TSNode argument, const GradleConfiguration& configuration,
                                                    std::string_view source) {
  std::optional<GradleDependency> project;
  for_each_child(argument, [&](TSNode child) {
    if (node_kind(child) != "call_expression") return true;
    std::optional<TSNode> callee = child_of_kind(child, "identifier", false);
    std::optional<TSNode> arguments = child_of_kind(child, "value_arguments", true);
    if (!callee || !arguments || node_text(*callee, source) != "project") return true;
    std::string_view path = first_string_content(*arguments, source);
    if (path.empty()) return true;
    std::string module_path(str_trim_start_matches_char(path, ':'));
    std::replace(module_path.begin(), module_path.end(), ':', '/');
    project = GradleDependency{configuration, GradleDependency::Kind::Project, std::move(module_path)};
    return false;
  });
  if (project) return project;
  std::string_view notation = first_string_content(argument, source);
  if (notation.empty() || notation.front() == ':') return std::nullopt;
  std::size_t colon = notation.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::size_t second_end = notation.find(':', colon + 1);
  if (second_end == std::string_view::npos) second_end = notation.size();
  return GradleDependency{configuration, GradleDependency::Kind::External, std::string(notation.substr(0, second_end))};
}

}  // namespace

std::string_view first_string_content(TSNode node, std::string_view source) {
  std::string_view found;
  for_each_descendant(node, [&](TSNode current) {
    if (node_kind(current) != "string_content") return Visit::kDescend;
    std::optional<std::string_view> text = valid_text(current, source);
    if (!text) return Visit::kSkipChildren;
    found = *text;
    return Visit::kStop;
  });
  return found;
}

// The strings directly inside include(...) first; only when there are
// none (include(listOf(...)), a variable) every string below each include
// call, quotes trimmed.
std::optional<std::vector<std::string>> read_settings_includes(std::string_view text) {
  std::optional<Tree> tree = parse_script(text, "Failed to parse settings.gradle with tree-sitter");
  if (!tree) return std::nullopt;
  const GradleQueries& queries = gradle_queries();
  std::vector<std::string> includes;
  const std::uint32_t module_name = queries.include_strings.capture_index("module_name", "valid include query");
  for_each_call(*tree, [&](TSNode call) {
    QueryMatches strings(queries.include_strings, call, text, kAtTheCall);
    while (const QueryMatch* match = strings.next()) {
      for (const TSQueryCapture& each : match->captures) {
        if (each.index != module_name) continue;
        std::optional<std::string_view> name = valid_text(each.node, text);
        if (name) includes.emplace_back(str_trim_start_matches_char(*name, ':'));
      }
    }
  });
  if (includes.empty()) {
    for_each_call(*tree, [&](TSNode call) {
      QueryMatches calls(queries.include_calls, call, text, kAtTheCall);
      while (const QueryMatch* match = calls.next()) {
        for (const TSQueryCapture& each : match->captures) {
          if (node_kind(each.node) == "call_expression") collect_include_strings(each.node, text, includes);
        }
      }
    });
  }
  std::unordered_set<std::string> seen;
  std::erase_if(includes, [&](const std::string& include) { return !seen.insert(include).second; });
  return includes;
}

// Every call with an identifier and value arguments is a candidate; the
// scope name decides. Nested calls (implementation(project(...))) match
// too, with scope "project", and are passed over by that test.
std::optional<std::vector<GradleDependency>> read_build_dependencies(std::string_view text) {
  std::optional<Tree> tree = parse_script(text, "Failed to parse build.gradle with tree-sitter");
  if (!tree) return std::nullopt;
  const GradleQueries& queries = gradle_queries();
  const std::uint32_t scope_index = queries.dependency_calls.capture_index("scope", "valid dependency query");
  const std::uint32_t args_index = queries.dependency_calls.capture_index("args", "valid dependency query");
  std::vector<GradleDependency> dependencies;
  for_each_call(*tree, [&](TSNode call) {
    QueryMatches calls(queries.dependency_calls, call, text, kAtTheCall);
    while (const QueryMatch* match = calls.next()) {
      std::optional<TSNode> args;
      std::optional<std::string_view> scope;
      for (const TSQueryCapture& each : match->captures) {
        if (each.index == args_index) args = each.node;
        if (each.index == scope_index) scope = valid_text(each.node, text);
      }
      if (!args || !scope) continue;
      if (std::find(kDependencyScopes.begin(), kDependencyScopes.end(), *scope) == kDependencyScopes.end()) continue;
      GradleConfiguration configuration = GradleConfiguration::parse_kotlin(*scope);
      for_each_child(*args, [&](TSNode argument) {
        if (node_kind(argument) != "value_argument") return true;
        if (std::optional<GradleDependency> dependency = read_value_argument(argument, configuration, text)) {
          dependencies.push_back(std::move(*dependency));
        }
        return true;
      });
    }
  });
  return dependencies;
}

std::vector<std::string> parse_settings_includes(std::string_view text) {
  return read_settings_includes(text).value_or(std::vector<std::string>());
}

std::vector<GradleDependency> parse_build_dependencies(std::string_view text) {
  return read_build_dependencies(text).value_or(std::vector<GradleDependency>());
}

void compile_gradle_kotlin_queries() { (void)gradle_queries(); }

}  // namespace velkor::scanner::jvm
