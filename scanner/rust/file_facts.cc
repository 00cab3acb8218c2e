/*
 * Turns the text of a Rust file into its line count, references, submodules and re-exports, and
 * keeps these facts in one cache for the whole process, with parse_facts producing an entry and
 * facts_size measuring it.
 */
#include "scanner/rust/file_facts.h"

#include "scanner/common/content_cache.h"
#include "scanner/rust/module_files.h"
#include "scanner/rust/reexport_index.h"
#include "scanner/rust/rust_syntax.h"

namespace velkor::scanner::rust {
namespace {

// What the process keeps of Rust texts it has read, at most this much.
constexpr std::size_t kParsedSourceBudget = std::size_t{256} << 20;

ContentCache<RustFileFacts>& parsed_sources() {
  static ContentCache<RustFileFacts> cache(kParsedSourceBudget);
  return cache;
}

RustFileFacts parse_facts(std::string_view text) {
  RustFileFacts facts;
  facts.lines = count_rust_lines(text);
  std::optional<Tree> tree = parse_rust_source(text);
  // Without a syntax tree the references are gathered from the text itself, and submodules and
  // reexports stay empty.
  if (!tree) {
    facts.references = collect_written_lines(text);
    return facts;
  }
  facts.references = collect_written_references(*tree, text);
  facts.submodules = declared_submodules(*tree, text);
  // The check needs only the text and spares the tree walk when it says no.
  if (may_reexport(text)) facts.reexports = collect_written_reexports(*tree, text);
  return facts;
}

// An estimate: a submodule named "abc" adds sizeof(std::string) + 3.
std::size_t facts_size(const RustFileFacts& facts) {
  std::size_t size = sizeof(RustFileFacts) + written_references_size(facts.references) +
                     written_reexports_size(facts.reexports);
  for (const std::string& name : facts.submodules) size += sizeof(std::string) + name.size();
  return size;
}

}  // namespace

std::shared_ptr<const RustFileFacts> rust_file_facts(std::string_view text) {
  return parsed_sources().get("rust", text, [text] { return parse_facts(text); }, facts_size);
}

void forget_parsed_rust_sources() { parsed_sources().clear(); }

}  // namespace velkor::scanner::rust
