#include "analysis/git/temp_worktree.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/git/git_runner.h"
#include "analysis/git/utf8_text.h"
#include "model/escaping.h"

namespace fs = std::filesystem;

namespace velkor::git {

// One worktree this process made and has not removed yet.
struct LiveWorktree {
  std::size_t number = 0;
  pid_t owner_pid = 0;  // a forked child must not remove its parent's worktrees
  fs::path repository;
  fs::path worktree;
  fs::path private_folder;  // the mkdtemp folder around `worktree`
};

// Process-wide state. It is allocated once and never freed, so threads that
// still run while the process exits (and the exit handler itself) never meet
// a destroyed mutex or list.
//
// Lock order: `worktree_lock` before `registry_lock`, always.
struct WorktreeState {
  std::atomic<std::size_t> counter{0};
  // Serialises git's edits of worktree records (add, remove, prune). It
  // guards no data of ours.
  std::mutex worktree_lock;
  // Guards `live` and `exiting`.
  std::mutex registry_lock;
  std::vector<LiveWorktree> live;
  bool exiting = false;
  std::once_flag exit_handler_once;
  // The cleaner: numbers of released worktrees waiting, guarded by
  // `cleaner_lock` (taken alone, never with the others held).
  std::mutex cleaner_lock;
  std::condition_variable cleaner_wakeup;
  std::condition_variable cleaner_done;
  std::deque<std::size_t> released;
  std::size_t released_count = 0;
  std::size_t cleaned_count = 0;
  bool cleaner_started = false;
};

static WorktreeState& state() {
  static WorktreeState* const instance = new WorktreeState();
  return *instance;
}

// Ends the worktree's life on disk and in the repository. Called with the
// worktree lock held; every failure is ignored.
static void remove_live_worktree(const LiveWorktree& live) {
  std::error_code ignored;
  const std::string worktree = live.worktree.string();
  if (is_valid_utf8(worktree)) {
    Result<std::string, GitError> removed =
        run_git(live.repository, {"-c", "core.hooksPath=/dev/null", "worktree", "remove", "--force", "--force",
                                  "--end-of-options", worktree});
    // Forced twice, the removal also takes a worktree git still holds locked
    // (an add cut short leaves its lock behind, and prune keeps those).
    // git may fail (a damaged worktree, a repository that is gone) or report
    // success yet leave the folder; then delete the folder ourselves and let
    // git drop the record that points at it.
    if (!removed.ok() || fs::exists(fs::symlink_status(live.worktree, ignored))) {
      fs::remove_all(live.private_folder, ignored);
      (void)run_git(live.repository, {"-c", "core.hooksPath=/dev/null", "worktree", "prune"});
    }
  }
  fs::remove_all(live.private_folder, ignored);
}

// Takes the worktree numbered `number` off the registry and removes it the
// quick way: our folder first (no status check of the checkout, which on a
// large repository takes seconds), then git drops the record whose folder
// is gone. Nothing when the exit removal came first.
static void remove_released_worktree(std::size_t number) {
  WorktreeState& s = state();
  std::lock_guard<std::mutex> hold(s.worktree_lock);
  LiveWorktree live;
  {
    std::lock_guard<std::mutex> registry(s.registry_lock);
    auto it = s.live.begin();
    while (it != s.live.end() && it->number != number) ++it;
    if (it == s.live.end()) return;
    live = std::move(*it);
    s.live.erase(it);
  }
  std::error_code ignored;
  fs::remove_all(live.private_folder, ignored);
  (void)run_git(live.repository, {"-c", "core.hooksPath=/dev/null", "worktree", "prune"});
}

// The cleaner thread: one per process, started with the first release, and
// never joined (the state it uses is never freed).
static void run_cleaner() {
  WorktreeState& s = state();
  for (;;) {
    std::size_t number = 0;
    {
      std::unique_lock<std::mutex> lock(s.cleaner_lock);
      s.cleaner_wakeup.wait(lock, [&] { return !s.released.empty(); });
      number = s.released.front();
      s.released.pop_front();
    }
    try {
      remove_released_worktree(number);
    } catch (...) {
      // Out of memory: the exit removal still finds it registered.
    }
    {
      std::lock_guard<std::mutex> lock(s.cleaner_lock);
      ++s.cleaned_count;
    }
    s.cleaner_done.notify_all();
  }
}

void wait_for_background_removals() noexcept {
  WorktreeState& s = state();
  try {
    std::unique_lock<std::mutex> lock(s.cleaner_lock);
    const std::size_t target = s.released_count;
    s.cleaner_done.wait(lock, [&] { return s.cleaned_count >= target; });
  } catch (...) {
  }
}

void remove_worktrees_for_exit() noexcept {
  WorktreeState& s = state();
  try {
    std::lock_guard<std::mutex> hold(s.worktree_lock);
    std::lock_guard<std::mutex> registry(s.registry_lock);
    s.exiting = true;
  } catch (...) {
    // A lock that cannot be taken: remove what can be removed anyway.
  }
  remove_remaining_worktrees();
}

static void remove_remaining_worktrees_at_exit() { remove_worktrees_for_exit(); }

void remove_remaining_worktrees() noexcept {
  WorktreeState& s = state();
  try {
    // Holding the worktree lock first lets a creation that is under way
    // finish and register, so it is removed here too.
    std::lock_guard<std::mutex> hold(s.worktree_lock);
    std::vector<LiveWorktree> mine;
    {
      std::lock_guard<std::mutex> registry(s.registry_lock);
      const pid_t self = ::getpid();
      for (auto it = s.live.begin(); it != s.live.end();) {
        if (it->owner_pid == self) {
          mine.push_back(std::move(*it));
          it = s.live.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const LiveWorktree& live : mine) remove_live_worktree(live);
  } catch (...) {
    // Out of memory while cleaning up: nothing better to do.
  }
}

// The absolute system temporary folder. TMPDIR may be relative, and git runs
// with -C in another directory, so a relative path would land elsewhere.
static Result<fs::path, GitError> temporary_folder() {
  std::error_code error;
  fs::path folder = fs::temp_directory_path(error);
  if (error) return Err(GitError::failed("no usable temporary folder: " + error.message()));
  folder = fs::absolute(folder, error);
  if (error) return Err(GitError::failed("no usable temporary folder: " + error.message()));
  return folder;
}

// The last component of `directory` (made absolute), or `fallback` when it
// has none a path can carry ("/", "..", not valid UTF-8).
static std::string checkout_folder_name(const fs::path& directory, const std::string& fallback) {
  std::error_code error;
  const fs::path absolute = fs::absolute(directory, error).lexically_normal();
  if (error) return fallback;
  std::string last;
  for (const fs::path& component : absolute.relative_path()) {
    if (!component.empty() && component != ".") last = component.string();
  }
  if (last.empty() || last == ".." || !is_valid_utf8(last)) return fallback;
  return last;
}

Result<TempWorktree, GitError> TempWorktree::create(const fs::path& directory, std::string_view revision) {
  WorktreeState& s = state();
  // Taken first, so a creation that fails later still uses up its number.
  const std::size_t number = s.counter.fetch_add(1, std::memory_order_seq_cst);
  const std::string name = "vk-worktree-" + std::to_string(::getpid()) + "-" + std::to_string(number);

  Result<fs::path, GitError> temp = temporary_folder();
  if (!temp.ok()) return Err(std::move(temp).error());
  // The worktree path is handed to git as text.
  if (!is_valid_utf8(temp->string())) {
    return Err(GitError::failed("temp worktree path is not valid UTF-8"));
  }
  // No git revision begins with "-"; such a text could only be read as an
  // option. --end-of-options below guards the same door a second time.
  if (!revision.empty() && revision.front() == '-') {
    return Err(GitError::failed("refusing a revision that begins with '-': " +
                                escape_control_characters(decode_utf8_lossy(revision))));
  }
  // Nor does any hold a control character; git would echo such a text
  // into its error output as it stands, line breaks and all.
  const std::string readable = decode_utf8_lossy(revision);
  if (escape_control_characters(readable) != readable) {
    return Err(
        GitError::failed("refusing a revision that holds a control character: " + escape_control_characters(readable)));
  }

  std::string template_text = (*temp / (name + "-XXXXXX")).string();
  if (::mkdtemp(template_text.data()) == nullptr) {
    return Err(GitError::failed("cannot create a temporary folder in " + temp->string() + ": " +
                                std::strerror(errno)));
  }
  const fs::path private_folder = template_text;
  // Inside the private folder the checkout takes the name of the directory
  // it stands for: a package without a name of its own is named after its
  // folder, so at the ref it must scan under the same name as in the
  // working tree. The private folder keeps the path unique.
  const fs::path worktree = private_folder / checkout_folder_name(directory, name);

  std::lock_guard<std::mutex> hold(s.worktree_lock);
  bool exiting = false;
  {
    std::lock_guard<std::mutex> registry(s.registry_lock);
    exiting = s.exiting;
  }
  if (exiting) {
    std::error_code ignored;
    fs::remove_all(private_folder, ignored);
    return Err(GitError::failed("the process is exiting; no worktree is created"));
  }

  Result<std::string, GitError> added =
      run_git(directory, {"-c", "core.hooksPath=/dev/null", "worktree", "add", "--detach", "--force",
                          "--end-of-options", worktree.string(), std::string(revision)});
  LiveWorktree live{number, ::getpid(), directory, worktree, private_folder};
  if (!added.ok()) {
    // git cleans up after itself when an add fails; should it have left the
    // folder anyway, its record goes too.
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(worktree, ignored))) {
      remove_live_worktree(live);
    } else {
      fs::remove_all(private_folder, ignored);
    }
    return Err(std::move(added).error());
  }
  {
    std::lock_guard<std::mutex> registry(s.registry_lock);
    s.live.push_back(live);
  }
  std::call_once(s.exit_handler_once, [] { std::atexit(remove_remaining_worktrees_at_exit); });
  return TempWorktree(number, directory, worktree);
}

TempWorktree::TempWorktree(std::size_t number, fs::path repository, fs::path worktree)
    : number_(number), repository_(std::move(repository)), worktree_path_(std::move(worktree)), owned_(true) {}

TempWorktree::TempWorktree(TempWorktree&& other) noexcept
    : number_(other.number_),
      repository_(std::move(other.repository_)),
      worktree_path_(std::move(other.worktree_path_)),
      owned_(other.owned_) {
  other.owned_ = false;
}

TempWorktree& TempWorktree::operator=(TempWorktree&& other) noexcept {
  if (this != &other) {
    remove();
    number_ = other.number_;
    repository_ = std::move(other.repository_);
    worktree_path_ = std::move(other.worktree_path_);
    owned_ = other.owned_;
    other.owned_ = false;
  }
  return *this;
}

TempWorktree::~TempWorktree() { remove(); }

void TempWorktree::release_in_background() && noexcept {
  if (!owned_) return;
  WorktreeState& s = state();
  try {
    {
      std::lock_guard<std::mutex> lock(s.cleaner_lock);
      if (!s.cleaner_started) {
        std::thread(run_cleaner).detach();
        s.cleaner_started = true;
      }
      s.released.push_back(number_);
      ++s.released_count;
    }
    owned_ = false;
    s.cleaner_wakeup.notify_one();
  } catch (...) {
    // No thread to be had: remove it here and now (owned_ is still set).
    remove();
  }
}

void TempWorktree::remove() noexcept {
  if (!owned_) return;
  owned_ = false;
  WorktreeState& s = state();
  try {
    std::lock_guard<std::mutex> hold(s.worktree_lock);
    LiveWorktree live;
    {
      std::lock_guard<std::mutex> registry(s.registry_lock);
      auto it = s.live.begin();
      while (it != s.live.end() && it->number != number_) ++it;
      if (it == s.live.end()) return;  // already removed at exit
      live = std::move(*it);
      s.live.erase(it);
    }
    remove_live_worktree(live);
  } catch (...) {
    // A release cannot fail. Only running out of memory throws here.
  }
}

// The pid in a private folder's name, "vk-worktree-<pid>-<n>-XXXXXX".
static std::optional<pid_t> private_folder_owner(std::string_view name) {
  constexpr std::string_view kPrefix = "vk-worktree-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  long long pid = 0;
  std::size_t digits = 0;
  while (digits < name.size() && digits < 18 && name[digits] >= '0' && name[digits] <= '9') {
    pid = pid * 10 + (name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || pid <= 0 || digits >= name.size() || name[digits] != '-') return std::nullopt;
  name.remove_prefix(digits + 1);
  // <n>-XXXXXX: the counter, a hyphen and mkdtemp's six characters.
  const std::size_t hyphen = name.find('-');
  if (hyphen == 0 || hyphen == std::string_view::npos || name.size() - hyphen - 1 != 6) return std::nullopt;
  for (char c : name.substr(0, hyphen)) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

// The repository's common git directory of a checkout, from the ".git"
// file git wrote into it ("gitdir: <common>/worktrees/<id>") and the
// "commondir" file of that record. Nothing when either is missing.
static std::optional<fs::path> common_git_dir(const fs::path& checkout) {
  const auto first_line = [](const fs::path& file) -> std::optional<std::string> {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line.size() > 4096) return std::nullopt;
    return line;
  };
  const std::optional<std::string> link = first_line(checkout / ".git");
  constexpr std::string_view kGitdir = "gitdir: ";
  if (!link || !link->starts_with(kGitdir)) return std::nullopt;
  const fs::path record = fs::path(link->substr(kGitdir.size()));
  if (!record.is_absolute()) return std::nullopt;
  const std::optional<std::string> common = first_line(record / "commondir");
  if (!common || common->empty()) return std::nullopt;
  const fs::path common_path(*common);
  return (common_path.is_absolute() ? common_path : record / common_path).lexically_normal();
}

void remove_abandoned_worktrees() noexcept {
  try {
    Result<fs::path, GitError> temp = temporary_folder();
    if (!temp.ok()) return;
    std::error_code ec;
    fs::directory_iterator it(*temp, ec);
    if (ec) return;
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return;
      const fs::path folder = it->path();
      const std::optional<pid_t> owner = private_folder_owner(folder.filename().native());
      if (!owner || *owner == self) continue;
      // Only a folder as mkdtemp made it for this user, and only when its
      // process is gone: a live server (or one we cannot see) keeps its own.
      struct stat st {};
      if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user ||
          (st.st_mode & 07777) != 0700) {
        continue;
      }
      if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;
      std::error_code inner_ec;
      for (const fs::directory_entry& entry : fs::directory_iterator(folder, inner_ec)) {
        std::error_code type_ec;
        if (!entry.is_directory(type_ec) || entry.is_symlink(type_ec)) continue;
        const std::string checkout = entry.path().string();
        const std::optional<fs::path> common = common_git_dir(entry.path());
        if (!common || !is_valid_utf8(checkout)) continue;
        WorktreeState& s = state();
        std::lock_guard<std::mutex> hold(s.worktree_lock);
        (void)run_git(*common, {"-c", "core.hooksPath=/dev/null", "worktree", "remove", "--force", "--force",
                                "--end-of-options", checkout});
      }
      fs::remove_all(folder, inner_ec);
    }
  } catch (...) {
    // A best effort: the next start tries again.
  }
}

Result<std::string, GitError> git_show_prefix(const fs::path& directory) {
  Result<std::string, GitError> output = run_git(directory, {"rev-parse", "--show-prefix"});
  if (!output.ok()) return output;
  return std::string(trim_unicode_white_space(*output));
}

}  // namespace velkor::git
