#pragma once
// The script elements of Vue and Svelte components, and the imports in them.
//
// Only script elements hold imports; markup and styles are passed over. Each
// script is cut out with the line on which its text begins, so the source
// parser can count lines from the top of the component file:
//   line 1  <template>...</template>
//   line 2  <script lang="ts">
//   line 3  import Button from './Button.vue'   -> the reference's line is 3
// Vue components are cut by plain text search; Svelte components are parsed
// with the Svelte grammar.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"
#include "scanner/javascript/import_resolution.h"
#include "scanner/javascript/source_parser.h"

namespace velkor::scanner::javascript {

struct ScriptBlock {
  std::string content;         // between the opening and the closing tag
  std::uint64_t start_line = 0;  // 1-based line of the content's first character
  // The opening tag holds lang='ts', lang='typescript' or either one with
  // double quotes; nothing else counts.
  bool is_typescript = false;

  bool operator==(const ScriptBlock&) const = default;
};

// Whether an opening tag's text holds one of the four TypeScript markers.
bool has_typescript_marker(std::string_view opening_tag);

// Script elements in document order. "<script" opens an element wherever it
// stands (comments and templates included, "<scripts" too); an element
// without its ">" or "</script>" ends the search.
std::vector<ScriptBlock> extract_vue_scripts(std::string_view text);

// Script elements anywhere in the Svelte tree, in document order; a parser
// failure is logged and gives none.
std::vector<ScriptBlock> extract_svelte_scripts(std::string_view text);

// The imports of every script of the component, script after script, with
// lines counted in the component file.
std::vector<RawImport> extract_vue_imports(std::string_view text);
std::vector<RawImport> extract_svelte_imports(std::string_view text);

// The same resolved: the references, with lines counted in the component
// file.
std::vector<DependencyReference> collect_vue_references(std::string_view text, const FileParseContext& context);
std::vector<DependencyReference> collect_svelte_references(std::string_view text, const FileParseContext& context);

}  // namespace velkor::scanner::javascript
