/*
 * Finds the script blocks of Vue and Svelte components and turns their imports into dependency
 * references. Vue text is searched for its tags directly, while Svelte text is parsed with the
 * tree-sitter grammar; both ways end in ScriptBlocks that hold the content, its first line and
 * whether it is TypeScript. extract_script_imports reads each block in its dialect and passes on
 * the offset that makes line numbers count from the top of the component. The collect functions
 * then resolve those imports in the context of the file.
 */
#include "scanner/javascript/component_scripts.h"

#include <algorithm>
#include <array>
#include <optional>

#include "model/log.h"
#include "scanner/common/path_components.h"
#include "scanner/javascript/source_parser.h"
#include "scanner/common/tree_sitter_support.h"

extern "C" {
const TSLanguage* tree_sitter_svelte(void);
}

namespace velkor::scanner::javascript {
namespace {

constexpr std::string_view kSvelteLogTarget = "velkor_scanner::javascript::svelte";

// The query is compiled for the language, so language has to stay declared before scripts: members
// are initialized in the order of their declaration.
struct SvelteGrammar {
  const TSLanguage* language;
  Query scripts;

  SvelteGrammar() : language(tree_sitter_svelte()), scripts(language, "(script_element) @script", "valid script query") {}
};

// Built on the first call and kept for the life of the program, so the query is compiled once and
// not per file. Initialization of a local static is thread-safe.
const SvelteGrammar& svelte_grammar() {
  static const SvelteGrammar grammar;
  return grammar;
}

std::uint64_t count_line_feeds(std::string_view text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<RawImport> extract_script_imports(const std::vector<ScriptBlock>& blocks) {
  std::vector<RawImport> imports;
  for (const ScriptBlock& block : blocks) {
    // Content that begins on line 12 of the component is 11 lines down.
    std::uint64_t offset = block.start_line == 0 ? 0 : block.start_line - 1;
    SourceDialect dialect = block.is_typescript ? SourceDialect::kTypeScript : SourceDialect::kJavaScript;
    std::vector<RawImport> found = extract_javascript_imports(block.content, dialect, offset);
    imports.insert(imports.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return imports;
}

}  // namespace

// Looks for the markers as plain text in the whole tag. The closing quote is part of each, so
// lang="tsx" does not match lang="ts".
bool has_typescript_marker(std::string_view opening_tag) {
  static constexpr std::array<std::string_view, 4> kMarkers = {"lang='ts'", "lang='typescript'", "lang=\"ts\"",
                                                               "lang=\"typescript\""};
  return std::any_of(kMarkers.begin(), kMarkers.end(),
                     [&](std::string_view marker) { return opening_tag.find(marker) != std::string_view::npos; });
}

std::vector<ScriptBlock> extract_vue_scripts(std::string_view text) {
  static constexpr std::string_view kOpen = "<script";
  static constexpr std::string_view kClose = "</script>";
  std::vector<ScriptBlock> blocks;
  std::size_t position = 0;
  // Line feeds before `counted_to`, so the line numbers cost one pass.
  std::size_t counted_to = 0;
  std::uint64_t line_feeds = 0;
  while (true) {
    // A missing opening tag, tag end or closing tag ends the search, and the blocks found so far
    // are still returned.
    std::size_t open = text.find(kOpen, position);
    if (open == std::string_view::npos) break;
    std::size_t tag_end = text.find('>', open + kOpen.size());
    if (tag_end == std::string_view::npos) break;
    std::size_t close = text.find(kClose, tag_end + 1);
    if (close == std::string_view::npos) break;

    std::size_t content_start = tag_end + 1;
    line_feeds += count_line_feeds(text.substr(counted_to, content_start - counted_to));
    counted_to = content_start;
    blocks.push_back(ScriptBlock{std::string(text.substr(content_start, close - content_start)), line_feeds + 1,
                                 has_typescript_marker(text.substr(open, tag_end + 1 - open))});
    // Goes on behind the closing tag, so an opening tag quoted inside the script does not start
    // another block.
    position = close + kClose.size();
  }
  return blocks;
}

std::vector<ScriptBlock> extract_svelte_scripts(std::string_view text) {
  const SvelteGrammar& grammar = svelte_grammar();
  // The language must be set on the thread's parser before the parse. A failure here or in the
  // parse is logged and gives no blocks, so the component simply has no references.
  if (!ts_parser_set_language(thread_parser(), grammar.language)) {
    log::warn(kSvelteLogTarget, "Failed to set tree-sitter-svelte language");
    return {};
  }
  std::optional<Tree> tree = parse_source(grammar.language, text);
  if (!tree) {
    log::warn(kSvelteLogTarget, "Failed to parse Svelte file");
    return {};
  }

  std::vector<ScriptBlock> blocks;
  QueryMatches matches(grammar.scripts, tree->root(), text);
  while (const QueryMatch* match = matches.next()) {
    for (const TSQueryCapture& capture : match->captures) {
      TSNode element = capture.node;
      ScriptBlock block;
      // Stays false for an element without text, such as a script with only a src attribute, and
      // for text that is not valid UTF-8; neither gives a block.
      bool has_content = false;
      std::uint32_t count = ts_node_child_count(element);
      for (std::uint32_t i = 0; i < count; ++i) {
        TSNode child = ts_node_child(element, i);
        std::string_view kind = node_kind(child);
        std::string_view child_text = node_text(child, text);
        if (kind == "start_tag") {
          block.is_typescript = is_valid_utf8(child_text) && has_typescript_marker(child_text);
        } else if (kind == "raw_text" && is_valid_utf8(child_text)) {
          block.content = std::string(child_text);
          block.start_line = static_cast<std::uint64_t>(ts_node_start_point(child).row) + 1;
          has_content = true;
        }
      }
      if (has_content) blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

std::vector<RawImport> extract_vue_imports(std::string_view text) { return extract_script_imports(extract_vue_scripts(text)); }

std::vector<RawImport> extract_svelte_imports(std::string_view text) {
  return extract_script_imports(extract_svelte_scripts(text));
}

std::vector<DependencyReference> collect_vue_references(std::string_view text, const FileParseContext& context) {
  std::vector<DependencyReference> references;
  resolve_javascript_imports(extract_vue_imports(text), context, references);
  return references;
}

std::vector<DependencyReference> collect_svelte_references(std::string_view text, const FileParseContext& context) {
  std::vector<DependencyReference> references;
  resolve_javascript_imports(extract_svelte_imports(text), context, references);
  return references;
}

}  // namespace velkor::scanner::javascript
