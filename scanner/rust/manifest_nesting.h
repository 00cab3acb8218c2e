#pragma once
// The nesting bound of Cargo manifests.
//
// toml++ bounds arrays and inline tables (256 levels), but not the tables
// of headers and dotted keys: [a.a.a...] of fifty thousand parts overflows
// its stack, on the way down and again when the table is destroyed, and
// takes the process with it. A manifest that nests deeper than the
// configuration reader allows is therefore refused before toml++ sees it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkor::scanner::rust {

// The refusal of a manifest text that nests too deep, naming the file and
// the place: "<path>: recursion limit exceeded at line 3 column 9"; nothing
// for any other text (whatever else may be wrong with it is toml++'s to
// say).
std::optional<std::string> manifest_nesting_fault(std::string_view text, const std::filesystem::path& manifest);

}  // namespace velkor::scanner::rust
