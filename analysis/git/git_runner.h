#pragma once
// Running the git command-line program, and two small text helpers that the
// tool cores take from here.
//
// Every git command runs as
//   git -C <directory> -c core.fsmonitor=false <arguments...>
// (a repository's configured monitor command is never started)
// with an argument vector (never a shell), so an argument holding blanks,
// quotes or a leading "-" reaches git as exactly one argument, unchanged.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/git/git_error.h"
#include "model/result.h"
#include "model/text_split.h"

namespace velkor::git {

// Runs git in `directory` (passed to -C as it is, not made absolute) with
// `arguments`, and waits for it to exit. Exit status 0 gives the standard
// output, decoded as UTF-8 with replacement characters and not trimmed.
// Otherwise:
//   git not on PATH                       -> NotInstalled
//   stderr holds "not a git repository"   -> NotARepository (case-sensitive)
//   any other exit status or start error  -> Failed(trimmed stderr, or the
//                                            operating system's text)
// An argument holding a NUL byte cannot be passed intact and is refused with
// Failed before git runs. Safe to call from any number of threads at once.
Result<std::string, GitError> run_git(const std::filesystem::path& directory,
                                      const std::vector<std::string>& arguments);

// Splits `text` at every `separator`, trims each part of Unicode white space
// and drops the parts left empty:
//   collect_trimmed_parts(" app :: ::core ", "::") == {"app", "core"}
// An empty separator splits nothing: the trimmed text is the one part. The
// model's function, named here too for the tool cores.
using velkor::collect_trimmed_parts;

// One line of `git log --pretty=format:%H%x1f%cI%x1f%s`.
struct CommitLine {
  std::string hash;
  std::string date;  // as git printed it
  std::string subject;

  bool operator==(const CommitLine&) const = default;
};

// Splits at the first two U+001F characters; the subject keeps any further
// ones. No field is trimmed. A line with fewer than two separators gives
// nothing.
std::optional<CommitLine> parse_commit_line(std::string_view line);

}  // namespace velkor::git
