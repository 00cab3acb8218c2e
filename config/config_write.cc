/*
 * Turns a ConfigFile record into text and puts it on disk as one whole-file replacement. The
 * path-based writers serialize first, so a record that can't be serialized never reaches the file
 * system, and then pass the text to write_file_atomically, which writes a temporary file and
 * renames it over the target. Workspace edits wrap this in a lock, load, change, save sequence in
 * edit_workspace_config; update_workspace_config is a thin layer over it. The lock is taken only
 * there, so save_config_file, write_config_in_dir and create_default_config_file don't wait for a
 * concurrent edit.
 */
#include "config/config_write.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "config/config_load.h"
#include "config/json_form.h"
#include "config/toml_form.h"
#include "config/yaml_form.h"

namespace velkor::config {

namespace {

std::string system_error(int error) { return std::strerror(error); }

// Removes the temporary file unless the rename took it.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // Reached with an open descriptor only when a step between create() and close() failed,
    // because close() resets fd_ to -1.
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Creates a fresh file beside `target`: .velkor.yaml.<pid>.<n>.tmp.
  Status<> create(const std::filesystem::path& target) {
    // Shared by all threads, so two writers in one process never try the same name at the same
    // moment, although their pid is equal.
    static std::atomic<unsigned> counter{0};
    // A bare file name such as velkor.yaml has no parent path, so the current directory stands in.
    // Staying in the target's directory matters because rename can't move a file to another file
    // system.
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = ".";
      name += target.filename().string();
      name += '.';
      name += std::to_string(::getpid());
      name += '.';
      name += std::to_string(counter.fetch_add(1));
      name += ".tmp";
      const std::filesystem::path candidate = dir / name;
      // O_EXCL makes the call fail when the name exists, so a leftover from an earlier process
      // with the same pid is never reused or truncated. The umask is taken off 0666 here.
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd >= 0) {
        fd_ = fd;
        path_ = candidate;
        return Ok();
      }
      // Only a taken name is worth another attempt, with the next counter value; other errors
      // would repeat.
      if (errno != EEXIST) return Err(system_error(errno));
    }
    return Err(system_error(EEXIST));
  }

  int fd() const { return fd_; }

  Status<> close() {
    const int fd = fd_;
    // Cleared before the call, so the destructor won't close the number a second time even if this
    // close reports an error. By then another thread might have been given the same descriptor
    // number.
    fd_ = -1;
    if (::close(fd) != 0) return Err(system_error(errno));
    return Ok();
  }

  Status<> rename_over(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return Err(system_error(errno));
    // An empty path disarms the destructor's unlink; the temporary name no longer exists after the
    // rename.
    path_.clear();
    return Ok();
  }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

Status<> write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(system_error(errno));
    }
    // write may accept fewer bytes than asked, so the next round continues from the first
    // unwritten byte.
    written += static_cast<std::size_t>(n);
  }
  return Ok();
}

// Reads the decimal number at the front of `text` and moves past it.
std::optional<long long> take_number(std::string_view& text) {
  std::size_t digits = 0;
  long long value = 0;
  // Eighteen digits always fit in a long long, so value can't overflow. A longer run leaves its
  // remaining digits in `text`, and the caller's check for what follows the number then rejects
  // the name.
  while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

// The writer's pid when `name` is one of our temporary names,
// .velkor.yaml.<pid>.<n>.tmp (any of the configuration file names).
std::optional<pid_t> temporary_file_owner(std::string_view name) {
  // For .velkor.yaml.4711.3.tmp the prefix is stripped to 4711.3.tmp, take_number yields 4711, the
  // dot is dropped, 3 is consumed, and exactly .tmp must remain.
  static constexpr std::string_view kTargets[] = {".velkor.yaml.", ".velkor.yml.", ".velkor.json.", ".velkor.toml."};
  bool matched = false;
  for (std::string_view target : kTargets) {
    if (name.starts_with(target)) {
      name.remove_prefix(target.size());
      matched = true;
      break;
    }
  }
  if (!matched) return std::nullopt;
  const std::optional<long long> pid = take_number(name);
  // Zero must not get through: kill with pid 0 addresses the caller's whole process group instead
  // of one process.
  if (!pid || *pid <= 0 || !name.starts_with('.')) return std::nullopt;
  name.remove_prefix(1);
  if (!take_number(name) || name != ".tmp") return std::nullopt;
  return static_cast<pid_t>(*pid);
}

// Removes what writers killed between creating their temporary file and
// renaming it left in `dir`. Only files of processes that are gone: a live
// writer's file (ours included) is still on its way to the rename.
void remove_abandoned_temporaries(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return;
  const pid_t self = ::getpid();
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::filesystem::path& entry = it->path();
    const std::optional<pid_t> owner = temporary_file_owner(entry.filename().native());
    if (!owner || *owner == self) continue;
    // Signal 0 delivers nothing and only tests for existence. ESRCH alone proves the process is
    // gone; EPERM, for example, means it exists under another user, so the file stays.
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    struct stat st {};
    if (::lstat(entry.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(entry.c_str());
  }
}

// Replaces `path` with `text` atomically, keeping the old file's
// permission bits; a new file gets 0666 less the umask.
Status<> write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  struct stat st {};
  std::optional<mode_t> mode;
  // lstat looks at the link itself; stat would follow it and the symbolic link test below could
  // never match.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      return Err("Refusing to write the configuration through a symbolic link: " + path.string());
    }
    if (!S_ISREG(st.st_mode)) {
      return Err("Refusing to write the configuration: " + path.string() + " is not a regular file");
    }
    // Keeps the setuid, setgid and sticky bits along with the nine permission bits.
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Err(system_error(errno));
  }

  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  remove_abandoned_temporaries(dir);
  // From here on, each early return lets the destructor close and delete the temporary file,
  // leaving the target as it was.
  TemporaryFile temp;
  if (Status<> s = temp.create(path); !s.ok()) return s;
  // The umask already reduced the mode at creation. With umask 022 and an old file of 0664, the
  // temporary starts as 0644 and is set back to 0664 here.
  if (mode && ::fchmod(temp.fd(), *mode) != 0) return Err(system_error(errno));
  if (Status<> s = write_all(temp.fd(), text); !s.ok()) return s;
  // Must come before the rename; otherwise a crash could leave the target's name on a file whose
  // contents never reached the disk.
  if (::fsync(temp.fd()) != 0) return Err(system_error(errno));
  if (Status<> s = temp.close(); !s.ok()) return s;
  if (Status<> s = temp.rename_over(path); !s.ok()) return s;

  // Make the rename itself durable; a failure here changes nothing the
  // caller could act on.
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return Ok();
}

// Holds an exclusive lock on a workspace directory: between threads
// through the process-wide mutex, between processes through flock (where
// the file system offers it).
class WorkspaceWriteLock {
 public:
  // The mutex is taken before the directory is opened, and released after the destructor body has
  // closed the descriptor. It is one mutex for the process, so edits of different workspaces also
  // wait for each other.
  explicit WorkspaceWriteLock(const std::filesystem::path& root) : guard_(mutex()) {
    fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the directory can't be opened, the lock still holds between threads but not between
    // processes.
    if (fd_ >= 0) {
      // The lock sits on the directory, not the configuration file, because each save replaces
      // that file with a new inode and a lock on the old one would no longer exclude anybody. Only
      // an interrupted wait is retried.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  WorkspaceWriteLock(const WorkspaceWriteLock&) = delete;
  WorkspaceWriteLock& operator=(const WorkspaceWriteLock&) = delete;
  ~WorkspaceWriteLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the flock
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

}  // namespace

Result<std::string> serialize_config(const ConfigFile& config, ConfigFormat format) {
  switch (format) {
    case ConfigFormat::Yaml: return write_config_yaml(config);
    case ConfigFormat::Json: return write_config_json(config);
    case ConfigFormat::Toml: return write_config_toml(config);
  }
  // Reached only by a value outside the three enumerators.
  return write_config_toml(config);
}

Status<> save_config_file(const ConfigFile& config, const std::filesystem::path& path) {
  // The extension is checked first, so an unknown one fails before anything is serialized or
  // written.
  const std::optional<ConfigFormat> format = config_format_from_extension(path);
  if (!format) return Err(unknown_config_format_message(path));
  Result<std::string> text = serialize_config(config, *format);
  if (!text.ok()) return Err(std::move(text).error());
  return write_file_atomically(path, text.value());
}

Result<std::filesystem::path> write_config_in_dir(const ConfigFile& config, const std::filesystem::path& target,
                                                  ConfigFormat format) {
  std::error_code ec;
  const std::filesystem::path path =
      std::filesystem::is_directory(target, ec) ? target / config_file_name(format) : target;
  Result<std::string> text = serialize_config(config, format);
  if (!text.ok()) return Err(std::move(text).error());
  if (Status<> s = write_file_atomically(path, text.value()); !s.ok()) return Err(std::move(s).error());
  return path;
}

Result<std::filesystem::path> create_default_config_file(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / config_file_name(ConfigFormat::Yaml);
  // There is no check for an existing file: a regular velkor.yaml already in `dir` is replaced by
  // the empty configuration.
  if (Status<> s = save_config_file(ConfigFile{}, path); !s.ok()) return Err(std::move(s).error());
  return path;
}

Result<std::filesystem::path> update_workspace_config(const std::filesystem::path& root,
                                                      const std::function<Status<>(ConfigFile&)>& change) {
  Result<ConfigUpdate, ConfigUpdateError> update =
      edit_workspace_config(root, [&change](ConfigFile& config) -> Result<bool> {
        if (Status<> s = change(config); !s.ok()) return Err(std::move(s).error());
        // Reporting true makes each successful change get written, even one that left the record
        // as it was, and creates the file when there was none.
        return true;
      });
  if (!update.ok()) {
    ConfigUpdateError error = std::move(update).error();
    // Only load failures get a prefix; messages from `change` and from saving pass through as they
    // are.
    if (error.step == ConfigUpdateStep::Load) return Err("Failed to load configuration: " + error.message);
    return Err(std::move(error.message));
  }
  return std::move(update).value().path;
}

Result<ConfigUpdate, ConfigUpdateError> edit_workspace_config(
    const std::filesystem::path& root, const std::function<Result<bool>(ConfigFile&)>& change) {
  const auto fail = [](ConfigUpdateStep step, std::string message) {
    return Err(ConfigUpdateError{step, std::move(message)});
  };
  // Taken before the file is looked up and held until return, so no other edit can save between
  // this load and this save. The mutex isn't recursive, so `change` must not start another
  // workspace edit on this thread.
  WorkspaceWriteLock lock(root);
  const std::optional<std::filesystem::path> found = find_config_file(root);
  ConfigFile config;
  if (found) {
    Result<ConfigFile, ConfigLoadError> loaded = load_config_file(*found, &root);
    if (!loaded.ok()) return fail(ConfigUpdateStep::Load, loaded.error().display());
    config = std::move(loaded).value();
  }
  // The new file goes inside `root`, never in its place.
  ConfigUpdate update{found ? *found : root / config_file_name(ConfigFormat::Yaml), false};
  Result<bool> wanted = change(config);
  if (!wanted.ok()) return fail(ConfigUpdateStep::Change, std::move(wanted).error());
  // `written` is still false here, and whatever `change` did to the record is dropped with it.
  if (!wanted.value()) return update;
  // A file that was found keeps its format, taken from its extension; a new one is always YAML.
  if (found) {
    if (Status<> s = save_config_file(config, update.path); !s.ok()) {
      return fail(ConfigUpdateStep::Save, std::move(s).error());
    }
  } else if (Result<std::filesystem::path> w = write_config_in_dir(config, update.path, ConfigFormat::Yaml); !w.ok()) {
    return fail(ConfigUpdateStep::Save, std::move(w).error());
  }
  update.written = true;
  return update;
}

}  // namespace velkor::config
