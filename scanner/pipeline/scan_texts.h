#pragma once
// The texts of the scan entry: its failures (the display texts of ScanError)
// and its log arguments.

#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/language.h"

namespace velkor::scanner {

// "No supported language detected in workspace: " + what.
std::string unsupported_workspace_text(std::string_view what);
// "Multiple languages detected in workspace: Rust, C#".
std::string ambiguous_workspace_text(const std::vector<Language>& languages);
// "I/O error during detection: " + the platform's error text.
std::string detection_io_error_text(std::error_code io_error);

// Two decimals in the largest fitting unit of s, ms, µs and ns:
// 1.25s, 830.40ms, 12.00µs, 999.00ns.
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace velkor::scanner
