/*
 * Turns a GitError into its display text, and streaming an error writes that same text.
 */
#include "analysis/git/git_error.h"

namespace velkor::git {

std::string GitError::display() const {
  switch (kind) {
    case Kind::NotInstalled:
      return "git is not installed or not on PATH";
    case Kind::NotARepository:
      return "not a git repository";
    case Kind::Failed:
      // Leaving the switch here lets the final return also cover a value outside the enumerators.
      break;
  }
  return "git error: " + message;
}

std::ostream& operator<<(std::ostream& out, const GitError& error) { return out << error.display(); }

}  // namespace velkor::git
