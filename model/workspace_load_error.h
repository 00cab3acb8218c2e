#pragma once
// The one error of loading a workspace and of looking blocks up in it. The
// tool layer shows display() as the body of an error result and does nothing
// else with it, so the error holds texts only.
//
//   WorkspaceLoadError::scan("No supported language detected in workspace: /w").display()
//     -> "Failed to scan workspace: No supported language detected in workspace: /w"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace velkor {

class WorkspaceLoadError {
 public:
  enum class Kind : std::uint8_t {
    ConfigLoad,   // the configuration file could not be read
    Scan,         // the scan failed
    Other,        // a complete sentence of its own (block lookups)
    UnknownView,  // a saved view name that no view list holds
  };

  // `text` is the display text of the wrapped failure.
  static WorkspaceLoadError config_load(std::string text);
  static WorkspaceLoadError scan(std::string text);
  // `text` is shown as it is, without a prefix.
  static WorkspaceLoadError other(std::string text);
  static WorkspaceLoadError unknown_view(std::string name, std::vector<std::string> available);

  Kind kind() const { return kind_; }
  // The carried text; the view name for UnknownView.
  const std::string& text() const { return text_; }
  // The available view names; empty for the other kinds.
  const std::vector<std::string>& available() const { return available_; }

  // "Failed to load configuration: {}", "Failed to scan workspace: {}", the
  // text alone, or `No view named "{}". Available views: a, b`.
  std::string display() const;

  bool operator==(const WorkspaceLoadError&) const = default;

 private:
  WorkspaceLoadError(Kind kind, std::string text, std::vector<std::string> available)
      : kind_(kind), text_(std::move(text)), available_(std::move(available)) {}

  Kind kind_;
  std::string text_;
  std::vector<std::string> available_;
};

std::ostream& operator<<(std::ostream& out, const WorkspaceLoadError& error);

}  // namespace velkor
