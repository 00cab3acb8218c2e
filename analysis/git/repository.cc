#include "analysis/git/repository.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "analysis/git/utf8_text.h"

namespace fs = std::filesystem;

namespace velkor::git {

enum class EntryType { Missing, Directory, RegularFile, Other };

// What `path` is, following links the way stat does. Any failure (missing,
// no permission) counts as missing: the walk simply moves on.
static EntryType entry_type(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return EntryType::Missing;
  if (S_ISDIR(info.st_mode)) return EntryType::Directory;
  if (S_ISREG(info.st_mode)) return EntryType::RegularFile;
  return EntryType::Other;
}

// The path text as it can go into a message.
static std::string shown(const fs::path& path) { return decode_utf8_lossy(path.native()); }

// "/a/b/../c/" -> "/a/c": lexically normal, and without the trailing
// separator that lexically_normal keeps, so parent_path() is the parent
// folder and not the same folder.
static fs::path normal_folder(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// `target` read from a link file in `base` (a .git file or a commondir file):
// relative texts are taken from `base`.
static fs::path resolve_from(const fs::path& base, std::string_view target) {
  const fs::path named{std::string(target)};
  return normal_folder(named.is_absolute() ? named : base / named);
}

static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static std::string_view trim_right(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

static bool read_whole_file(const fs::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// The folder that holds the shared objects/ and refs/ of git directory
// `git_dir`: the one its commondir file names, or git_dir itself. Nothing
// when the commondir file cannot be read or names nothing usable.
static std::optional<fs::path> common_dir_of(const fs::path& git_dir) {
  const fs::path link = git_dir / "commondir";
  if (entry_type(link) != EntryType::RegularFile) return git_dir;
  std::string text;
  if (!read_whole_file(link, text)) return std::nullopt;
  const std::string_view target = trim_right(text);
  if (target.empty() || target.find('\0') != std::string_view::npos) return std::nullopt;
  return resolve_from(git_dir, target);
}

// The repository whose git directory is `git_dir`, when it is one.
static std::optional<GitRepository> open_git_dir(const fs::path& git_dir,
                                                 std::optional<fs::path> work_tree) {
  if (entry_type(git_dir / "HEAD") != EntryType::RegularFile) return std::nullopt;
  std::optional<fs::path> common = common_dir_of(git_dir);
  if (!common) return std::nullopt;
  if (entry_type(*common / "objects") != EntryType::Directory) return std::nullopt;
  if (entry_type(*common / "refs") != EntryType::Directory) return std::nullopt;
  return GitRepository{git_dir, std::move(*common), std::move(work_tree)};
}

// A .git file in `folder`: "gitdir: <path>", trailing white space ignored,
// the path relative to `folder` unless absolute. The space after the colon
// is optional ("gitdir:../x" names ../x).
static Result<GitRepository, GitError> open_git_file(const fs::path& folder, const fs::path& file) {
  std::string text;
  errno = 0;
  if (!read_whole_file(file, text)) {
    const int error = errno;
    return Err(GitError::failed("could not read the .git file at '" + shown(file) +
                                "': " + (error != 0 ? std::strerror(error) : "read failed")));
  }
  constexpr std::string_view kPrefix = "gitdir:";
  std::string_view content = trim_right(text);
  if (content.size() <= kPrefix.size() || content.substr(0, kPrefix.size()) != kPrefix ||
      content.find('\0') != std::string_view::npos) {
    return Err(GitError::failed("the .git file at '" + shown(file) + "' is malformed"));
  }
  content.remove_prefix(kPrefix.size());
  while (!content.empty() && is_space(content.front())) content.remove_prefix(1);
  const fs::path git_dir = resolve_from(folder, content);
  if (std::optional<GitRepository> repository = open_git_dir(git_dir, folder)) return std::move(*repository);
  return Err(GitError::failed("the .git file at '" + shown(file) + "' names '" + shown(git_dir) +
                              "', which is not a git directory"));
}

Result<GitRepository, GitError> discover_git_repository(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) {
    // Shown as \0, so the message itself carries no NUL.
    std::string text;
    for (char c : shown(path)) text += c == '\0' ? std::string("\\0") : std::string(1, c);
    return Err(GitError::failed("the path '" + text + "' contains a NUL byte"));
  }
  const Err<GitError> not_found(GitError::failed("could not find repository at '" + shown(path) + "'"));
  if (path.empty()) return not_found;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return Err(GitError::failed("cannot make '" + shown(path) + "' absolute: " + error.message()));

  // Lexical parents only: each step drops one component, so the walk ends
  // at the root after as many steps as the path has components.
  for (fs::path folder = normal_folder(absolute);; folder = folder.parent_path()) {
    const fs::path dot_git = folder / ".git";
    switch (entry_type(dot_git)) {
      case EntryType::Directory:
        // A .git folder that is no git directory (say, an empty one) is
        // passed over; the folder itself and its parents are still asked.
        if (std::optional<GitRepository> repository = open_git_dir(dot_git, folder)) {
          return std::move(*repository);
        }
        break;
      case EntryType::RegularFile:
        return open_git_file(folder, dot_git);
      case EntryType::Missing:
      case EntryType::Other:
        break;
    }
    if (entry_type(folder) == EntryType::Directory) {
      if (std::optional<GitRepository> repository = open_git_dir(folder, std::nullopt)) {
        return std::move(*repository);
      }
    }
    if (!folder.has_relative_path()) break;  // the root has been asked
  }
  return not_found;
}

}  // namespace velkor::git
