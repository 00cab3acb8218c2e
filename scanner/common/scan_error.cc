/*
 * Builds scan errors and renders them as text. Each factory fixes the kind and fills the one field
 * that belongs to it, while the other fields stay at their defaults. The rendering methods and
 * cause() then branch on that kind, so they read just the field that was filled.
 */
#include "scanner/common/scan_error.h"

#include <utility>

#include "model/escaping.h"

namespace velkor::scanner {

ScanError ScanError::unsupported_workspace(std::string text) {
  ScanError error(Kind::UnsupportedWorkspace);
  error.text_ = std::move(text);
  return error;
}

ScanError ScanError::ambiguous_workspace(std::vector<Language> languages) {
  ScanError error(Kind::AmbiguousWorkspace);
  error.languages_ = std::move(languages);
  return error;
}

ScanError ScanError::io_error(std::error_code io) {
  ScanError error(Kind::IoError);
  error.io_ = io;
  return error;
}

std::string ScanError::display() const {
  switch (kind_) {
    case Kind::UnsupportedWorkspace:
      return "No supported language detected in workspace: " + escape_control_characters(text_);  // the path argument
    case Kind::AmbiguousWorkspace: {
      std::string out = "Multiple languages detected in workspace: ";
      for (std::size_t i = 0; i < languages_.size(); ++i) {
        // The separator goes before each name but the first, so a single language gets no comma
        // and an empty list adds nothing after the prefix.
        if (i > 0) out += ", ";
        out += display_name(languages_[i]);
      }
      return out;
    }
    case Kind::IoError:
      return "I/O error during detection: " + io_.message();
  }
  // Reached only if kind_ holds a value outside the enum, as each named kind returns above.
  return std::string();
}

// A text in debug form: between double quotes, with '"' and '\' escaped.
static std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash goes in ahead of the character it escapes, so a"b becomes "a\"b"; other
    // characters, line breaks included, pass unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string ScanError::debug() const {
  switch (kind_) {
    case Kind::UnsupportedWorkspace:
      return "UnsupportedWorkspace(" + quoted(text_) + ")";
    case Kind::AmbiguousWorkspace:
      return "AmbiguousWorkspace(" + debug_names(languages_) + ")";
    case Kind::IoError:
      return "IoError(Os { code: " + std::to_string(io_.value()) + ", message: " + quoted(io_.message()) + " })";
  }
  return std::string();
}

std::optional<std::error_code> ScanError::cause() const {
  if (kind_ == Kind::IoError) return io_;
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const ScanError& error) { return out << error.display(); }

}  // namespace velkor::scanner
