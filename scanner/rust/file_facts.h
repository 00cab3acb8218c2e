#pragma once
// What a Rust file's bytes alone give the scan, from one parse: its lines,
// its `mod name;` items, its references and its re-exports as written.
// The process keeps them per text (content_cache.h): a text seen again,
// in this scan or a later one, is not parsed again, and everything that
// depends on the file's place or the workspace is resolved afresh.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/rust/use_declarations.h"

namespace velkor::scanner::rust {

// A file's re-export entries before resolution (reexport_index.h).
struct WrittenReexports {
  struct Module {
    std::string name;
    std::string path;                          // the target as written
    std::optional<std::string> inline_module;  // the public inline module whose glob it is
  };
  std::vector<std::pair<std::string, std::string>> items;  // (exported name, target as written)
  std::vector<Module> modules;
};

struct RustFileFacts {
  std::uint64_t lines = 0;
  std::vector<std::string> submodules;  // none when the file does not parse
  WrittenReferences references;
  WrittenReexports reexports;  // none unless may_reexport holds and the file parses
};

// The facts of a text, parsed on first sight.
std::shared_ptr<const RustFileFacts> rust_file_facts(std::string_view text);

// Drops every kept parse (a benchmark's cold start).
void forget_parsed_rust_sources();

}  // namespace velkor::scanner::rust
