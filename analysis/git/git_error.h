#pragma once
// The failure of a git command. Callers show only the display text:
//   NotInstalled    "git is not installed or not on PATH"
//   NotARepository  "not a git repository"
//   Failed          "git error: " + the message (git's trimmed error output,
//                   or the reason the command was refused or not started)

#include <cstdint>
#include <ostream>
#include <string>

namespace velkor::git {

struct GitError {
  enum class Kind : std::uint8_t { NotInstalled, NotARepository, Failed };

  Kind kind = Kind::Failed;
  std::string message;  // Failed only; empty for the other kinds

  static GitError not_installed() { return GitError{Kind::NotInstalled, {}}; }
  static GitError not_a_repository() { return GitError{Kind::NotARepository, {}}; }
  static GitError failed(std::string message) { return GitError{Kind::Failed, std::move(message)}; }

  // The text callers report; see the table above.
  std::string display() const;

  bool operator==(const GitError&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GitError& error);

}  // namespace velkor::git
