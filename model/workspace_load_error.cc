/*
 * Builds the error through one factory per kind and composes its message only when display() or
 * operator<< asks for it, from the stored kind and texts.
 */
#include "model/workspace_load_error.h"

#include "model/escaping.h"

namespace velkor {

WorkspaceLoadError WorkspaceLoadError::config_load(std::string text) {
  return WorkspaceLoadError(Kind::ConfigLoad, std::move(text), {});
}

WorkspaceLoadError WorkspaceLoadError::scan(std::string text) {
  return WorkspaceLoadError(Kind::Scan, std::move(text), {});
}

WorkspaceLoadError WorkspaceLoadError::other(std::string text) {
  return WorkspaceLoadError(Kind::Other, std::move(text), {});
}

// The names are stored raw; only display() escapes them, so text() and available() return them
// unescaped.
WorkspaceLoadError WorkspaceLoadError::unknown_view(std::string name, std::vector<std::string> available) {
  return WorkspaceLoadError(Kind::UnknownView, std::move(name), std::move(available));
}

std::string WorkspaceLoadError::display() const {
  switch (kind_) {
    case Kind::ConfigLoad:
      return "Failed to load configuration: " + text_;
    case Kind::Scan:
      return "Failed to scan workspace: " + text_;
    case Kind::Other:
      return text_;
    case Kind::UnknownView: {
      // The view asked for and the configured names, escaped: none may
      // start a line of the error text.
      std::string out = "No view named \"" + escape_control_characters(text_) + "\". Available views: ";
      // The separator goes before each name but the first; an empty list leaves the message ending
      // in "Available views: ".
      for (std::size_t i = 0; i < available_.size(); ++i) {
        if (i > 0) out += ", ";
        out += escape_control_characters(available_[i]);
      }
      return out;
    }
  }
  // Reached only if kind_ holds no listed enumerator.
  return text_;
}

std::ostream& operator<<(std::ostream& out, const WorkspaceLoadError& error) { return out << error.display(); }

}  // namespace velkor
