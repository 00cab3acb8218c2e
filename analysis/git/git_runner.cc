#include "analysis/git/git_runner.h"

#include <cerrno>
#include <cstring>

#include "analysis/git/child_process.h"
#include "analysis/git/utf8_text.h"

namespace velkor::git {

Result<std::string, GitError> run_git(const std::filesystem::path& directory,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 5);
  argv.emplace_back("git");
  argv.emplace_back("-C");
  argv.push_back(directory.string());
  // A repository's own configuration may name a file-system monitor, a
  // command git would start for us while it refreshes the index (a checkout
  // of a worktree does). The repository is outside input: never run it.
  argv.emplace_back("-c");
  argv.emplace_back("core.fsmonitor=false");
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The operating system ends every argument at its first NUL, so "main\0x"
  // would silently become "main"; refuse rather than run something else.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].find('\0') != std::string::npos) {
      return Err(GitError::failed("argument contains a NUL byte: " +
                                  decode_utf8_lossy(argv[i].substr(0, argv[i].find('\0')))));
    }
  }

  Result<ChildOutput, SpawnFailure> child = run_child_process(argv);
  if (!child.ok()) {
    if (child.error().error_number == ENOENT) return Err(GitError::not_installed());
    return Err(GitError::failed(std::strerror(child.error().error_number)));
  }
  if (child->exit_status == 0) return decode_utf8_lossy(child->standard_output);

  const std::string error_text = decode_utf8_lossy(child->standard_error);
  if (error_text.find("not a git repository") != std::string::npos) {
    return Err(GitError::not_a_repository());
  }
  return Err(GitError::failed(std::string(trim_unicode_white_space(error_text))));
}

std::optional<CommitLine> parse_commit_line(std::string_view line) {
  constexpr char kUnitSeparator = '\x1f';
  const std::size_t first = line.find(kUnitSeparator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = line.find(kUnitSeparator, first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return CommitLine{std::string(line.substr(0, first)),
                    std::string(line.substr(first + 1, second - first - 1)),
                    std::string(line.substr(second + 1))};
}

}  // namespace velkor::git
