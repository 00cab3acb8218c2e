#pragma once
// The error of language detection and of the scan entry. Users see display()
// behind the core's "Failed to scan workspace: " prefix.
//
//   ScanError::ambiguous_workspace({Language::Php, Language::CSharp})
//     display(): "Multiple languages detected in workspace: PHP, C#"
//     debug():   "AmbiguousWorkspace([Php, CSharp])"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "model/language.h"

namespace velkor::scanner {

class ScanError {
 public:
  enum class Kind : std::uint8_t { UnsupportedWorkspace, AmbiguousWorkspace, IoError };

  // `text`: the workspace root as displayed, or the
  // "Selected language {} not found in workspace {}" sentence.
  static ScanError unsupported_workspace(std::string text);
  static ScanError ambiguous_workspace(std::vector<Language> languages);
  // A failed listing or entry read of a marker probe.
  static ScanError io_error(std::error_code error);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }                   // UnsupportedWorkspace
  const std::vector<Language>& languages() const { return languages_; }  // AmbiguousWorkspace
  std::error_code io() const { return io_; }                          // IoError

  // "No supported language detected in workspace: {}",
  // "Multiple languages detected in workspace: {names joined by ", "}",
  // "I/O error during detection: {the system's error text}".
  std::string display() const;
  // The kind's name with its value in parentheses:
  //   UnsupportedWorkspace("/w"), AmbiguousWorkspace([Rust, Go]),
  //   IoError(Os { code: 13, message: "Permission denied" })
  std::string debug() const;
  // The carried I/O error for IoError; nothing for the other kinds.
  std::optional<std::error_code> cause() const;

  bool operator==(const ScanError&) const = default;

 private:
  explicit ScanError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string text_;
  std::vector<Language> languages_;
  std::error_code io_;
};

std::ostream& operator<<(std::ostream& out, const ScanError& error);

}  // namespace velkor::scanner
