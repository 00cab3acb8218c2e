#pragma once
// Which hosted project a workspace belongs to, from the URL of its git
// remote, read through libgit2 (no git process runs).
//
// The URL is brought to one HTTPS form and its path split at the last '/':
//   git@example.com:team/app.git          -> owner team, project app,
//                                            https://example.com/team/app
//   https://example.com/group/sub/app.git -> owner group/sub, project app
//   http://example.com/team/app           -> https://example.com/team/app
// User information (user:token@) never leaves this code: it is removed from
// the URL that is returned and from the URL quoted in an error.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.h"

namespace velkor::history {

struct GitRepositoryInfo {
  std::string owner;  // may hold '/' (nested groups)
  std::string project;
  std::string url;  // https://host/owner/project

  bool operator==(const GitRepositoryInfo&) const = default;
};

// Opens the repository that holds `path` (searching upward), takes the
// first remote libgit2 lists ("origin" when there is none), and splits its
// URL. Errors: libgit2's message for a missing repository or remote,
// "No remote URL found in Git repository", or "Could not extract
// owner/project from remote URL: " and the URL without user information.
Result<GitRepositoryInfo> read_git_repository_info(const std::filesystem::path& path);

// The URL in its HTTPS form: git@host:path, https:// and http:// URLs
// rewritten as the header describes, anything else unchanged.
std::string normalize_remote_url(std::string_view url);

// Owner, project and URL of a remote URL as the remote gives it.
Result<GitRepositoryInfo> repository_info_from_url(std::string_view url);

// The URL without the user information of its authority:
//   https://user:token@host/a/b -> https://host/a/b
//   deploy@host:a/b             -> host:a/b
std::string strip_url_user_info(std::string_view url);

}  // namespace velkor::history
