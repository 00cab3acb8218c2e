#include "analysis/history/remote_info.h"

#include <git2.h>

#include <memory>
#include <mutex>

#include "model/unicode_text.h"

namespace velkor::history {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string without_git_suffix(std::string_view text) {
  if (text.size() > 3 && ends_with(text, ".git")) text.remove_suffix(4);
  return std::string(text);
}

std::string libgit2_message() {
  const git_error* error = git_error_last();
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string("libgit2 error");
}

// libgit2 keeps its global state alive for the rest of the process once
// initialised; one init is enough.
void init_libgit2() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

struct RepositoryDeleter {
  void operator()(git_repository* repository) const { git_repository_free(repository); }
};
struct RemoteDeleter {
  void operator()(git_remote* remote) const { git_remote_free(remote); }
};

}  // namespace

std::string strip_url_user_info(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    const std::size_t authority = scheme + 3;
    const std::size_t end = std::min(url.find('/', authority), url.size());
    const std::size_t at = url.substr(authority, end - authority).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, authority)) + std::string(url.substr(authority + at + 1));
  }
  // scp form: [user@]host:path. Everything up to the last '@' before the
  // first '/' goes, so a "user:token@" part cannot slip through either.
  const std::size_t at = url.substr(0, std::min(url.find('/'), url.size())).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  if (url.find(':', at) == std::string_view::npos) return std::string(url);
  return std::string(url.substr(at + 1));
}

// Prefixes compare byte for byte and case-sensitively: "HTTPS://" and
// "ssh://" URLs stay as they are and fail the split afterwards.
std::string normalize_remote_url(std::string_view url) {
  constexpr std::string_view kSsh = "git@";
  constexpr std::string_view kHttps = "https://";
  constexpr std::string_view kHttp = "http://";
  if (url.size() >= kSsh.size() && url.substr(0, kSsh.size()) == kSsh) {
    const std::size_t colon = url.find(':', kSsh.size());
    if (colon == std::string_view::npos) return std::string(url);
    const std::string_view host = url.substr(kSsh.size(), colon - kSsh.size());
    std::string_view path = url.substr(colon + 1);
    if (path.size() > 3 && ends_with(url, ".git")) path.remove_suffix(4);
    return std::string(kHttps) + std::string(host) + "/" + std::string(path);
  }
  if (url.substr(0, kHttps.size()) == kHttps) {
    std::string_view rest = url;
    if (ends_with(rest, ".git")) rest.remove_suffix(4);
    return std::string(rest);
  }
  if (url.substr(0, kHttp.size()) == kHttp) {
    std::string replaced;
    for (std::size_t i = 0; i < url.size();) {
      if (url.substr(i, kHttp.size()) == kHttp) {
        replaced += kHttps;
        i += kHttp.size();
      } else {
        replaced += url[i++];
      }
    }
    return without_git_suffix(replaced);
  }
  return std::string(url);
}

Result<GitRepositoryInfo> repository_info_from_url(std::string_view url) {
  // The git@ form carries no secret and is read as it stands; any other
  // form loses its user information first.
  const bool ssh_form = url.substr(0, 4) == "git@";
  const std::string cleaned = ssh_form ? std::string(url) : strip_url_user_info(url);
  const std::string normalized = normalize_remote_url(cleaned);
  const auto fail = [&] { return Err("Could not extract owner/project from remote URL: " + strip_url_user_info(url)); };

  constexpr std::string_view kHttps = "https://";
  if (normalized.compare(0, kHttps.size(), kHttps) != 0) return fail();
  const std::string_view after_scheme = std::string_view(normalized).substr(kHttps.size());
  const std::size_t slash = after_scheme.find('/');
  if (slash == std::string_view::npos) return fail();
  std::string_view path = after_scheme.substr(slash + 1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t last = path.rfind('/');
  if (last == std::string_view::npos || last == 0) return fail();
  return GitRepositoryInfo{std::string(path.substr(0, last)), std::string(path.substr(last + 1)), normalized};
}

// The repository and the remote are released on every return; libgit2's
// order of the remote names decides which one is first.
Result<GitRepositoryInfo> read_git_repository_info(const std::filesystem::path& path) {
  init_libgit2();
  git_repository* raw_repository = nullptr;
  if (git_repository_open_ext(&raw_repository, path.c_str(), 0, nullptr) != 0) return Err(libgit2_message());
  std::unique_ptr<git_repository, RepositoryDeleter> repository(raw_repository);

  git_strarray names{};
  if (git_remote_list(&names, repository.get()) != 0) return Err(libgit2_message());
  std::string name = "origin";
  if (names.count > 0 && names.strings[0] != nullptr && is_valid_utf8(names.strings[0])) name = names.strings[0];
  git_strarray_dispose(&names);

  git_remote* raw_remote = nullptr;
  if (git_remote_lookup(&raw_remote, repository.get(), name.c_str()) != 0) return Err(libgit2_message());
  std::unique_ptr<git_remote, RemoteDeleter> remote(raw_remote);

  const char* url = git_remote_url(remote.get());
  if (url == nullptr || !is_valid_utf8(url)) return Err(std::string("No remote URL found in Git repository"));
  return repository_info_from_url(url);
}

}  // namespace velkor::history
