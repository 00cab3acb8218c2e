#include "config/config_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "config/json_form.h"
#include "config/toml_form.h"
#include "config/yaml_form.h"
#include "model/unicode_text.h"

namespace velkor::config {

namespace {

constexpr std::string_view kBaseName = "velkor";

ConfigLoadError load_error(ConfigLoadErrorKind kind, std::string message) {
  return ConfigLoadError{kind, std::move(message), std::nullopt};
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last component of a path as text, trailing separators and "."
// components dropped: "a/velkor.json/" -> "velkor.json", "a/." -> "a".
std::string_view last_component(std::string_view path) {
  for (;;) {
    while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    if (path.size() >= 2 && path.back() == '.' && is_separator(path[path.size() - 2])) {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  if (path == ".") return {};
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::optional<std::string_view> extension_of(std::string_view name) {
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Closes a descriptor when its owner ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whether `inner` is `outer` or lies below it, component by component.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto it = inner.begin();
  for (const std::filesystem::path& component : outer) {
    if (component.empty()) continue;  // the empty name a trailing '/' leaves
    if (it == inner.end() || *it != component) return false;
    ++it;
  }
  return true;
}

// Where the opened file really is, every link resolved. The descriptor's
// own path is asked for, so a link swapped in after the open changes
// nothing; without /proc the name is resolved instead.
std::optional<std::filesystem::path> opened_file_location(int fd, const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path resolved =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec || !resolved.is_absolute()) resolved = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

// The whole file as bytes. O_NONBLOCK keeps a FIFO from blocking the open;
// the file-type test then refuses it before any read. With a `root`, a file
// that resolves outside it is refused before any read too, and the text
// names the link, never where it leads: a cloned repository can point its
// configuration at a private key or /etc/passwd, and the answer goes to
// whoever asks.
Result<std::string, ConfigLoadError> read_regular_file(const std::filesystem::path& path,
                                                       const std::filesystem::path* root) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return Err(load_error(ConfigLoadErrorKind::Io, std::strerror(errno)));
  if (root != nullptr) {
    std::error_code ec;
    const std::filesystem::path canonical_root = std::filesystem::canonical(*root, ec);
    const std::optional<std::filesystem::path> location = opened_file_location(fd.get(), path);
    if (ec || !location || !lies_within(*location, canonical_root)) {
      return Err(load_error(ConfigLoadErrorKind::Io,
                            "Config file is a link that leads outside the workspace: " + path.string()));
    }
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Err(load_error(ConfigLoadErrorKind::Io, std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) return Err(load_error(ConfigLoadErrorKind::Io, std::strerror(EISDIR)));
  if (!S_ISREG(st.st_mode)) {
    return Err(load_error(ConfigLoadErrorKind::Io, "Config file is not a regular file: " + path.string()));
  }
  const std::string too_large = "Config file is larger than 16 MiB: " + path.string();
  if (static_cast<std::uint64_t>(st.st_size) > kMaxConfigFileBytes) {
    return Err(load_error(ConfigLoadErrorKind::Io, too_large));
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(load_error(ConfigLoadErrorKind::Io, std::strerror(errno)));
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    // The file may grow after the size test.
    if (text.size() > kMaxConfigFileBytes) return Err(load_error(ConfigLoadErrorKind::Io, too_large));
  }
  return text;
}

}  // namespace

std::string config_file_name(ConfigFormat format) {
  switch (format) {
    case ConfigFormat::Yaml: return std::string(kBaseName) + ".yaml";
    case ConfigFormat::Json: return std::string(kBaseName) + ".json";
    case ConfigFormat::Toml: return std::string(kBaseName) + ".toml";
  }
  return std::string(kBaseName) + ".toml";
}

std::optional<std::filesystem::path> find_config_file(const std::filesystem::path& root) {
  static constexpr std::string_view kTemplates[] = {".yaml", ".yml", ".json", ".toml"};
  for (std::string_view extension : kTemplates) {
    std::filesystem::path candidate = root / (std::string(kBaseName) + std::string(extension));
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<ConfigFormat> config_format_from_extension(const std::filesystem::path& path) {
  const std::optional<std::string_view> ext = extension_of(last_component(path.native()));
  if (!ext) return std::nullopt;
  if (*ext == "yaml" || *ext == "yml") return ConfigFormat::Yaml;
  if (*ext == "json") return ConfigFormat::Json;
  if (*ext == "toml") return ConfigFormat::Toml;
  return std::nullopt;
}

Result<ConfigFile, ConfigLoadError> load_config_file(const std::filesystem::path& path,
                                                     const std::filesystem::path* root) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return Err(load_error(ConfigLoadErrorKind::NotFound, "Config file not found: " + path.string()));
  }
  const std::optional<ConfigFormat> format = config_format_from_extension(path);
  if (!format) return Err(load_error(ConfigLoadErrorKind::UnknownFormat, unknown_config_format_message(path)));
  Result<std::string, ConfigLoadError> text = read_regular_file(path, root);
  if (!text.ok()) return Err(std::move(text).error());
  if (!is_valid_utf8(text.value())) {
    return Err(load_error(ConfigLoadErrorKind::Io, "stream did not contain valid UTF-8"));
  }
  Result<ConfigFile, ConfigError> config = parse_config_text(text.value(), *format);
  if (!config.ok()) return Err(ConfigLoadError{ConfigLoadErrorKind::Parse, {}, std::move(config).error()});
  return std::move(config).value();
}

std::string unknown_config_format_message(const std::filesystem::path& path) {
  const std::optional<std::string_view> ext = extension_of(last_component(path.native()));
  const std::string shown = ext && is_valid_utf8(*ext) ? std::string(*ext) : "none";
  return "Unknown config format: '" + shown + "'. Use .yaml, .json or .toml";
}

Result<ConfigFile, ConfigError> parse_config_text(std::string_view text, ConfigFormat format) {
  switch (format) {
    case ConfigFormat::Yaml: return read_config_yaml(text);
    case ConfigFormat::Json: return read_config_json(text);
    case ConfigFormat::Toml: return read_config_toml(text);
  }
  return read_config_toml(text);
}

Result<std::optional<ConfigFile>, ConfigLoadError> load_workspace_config(const std::filesystem::path& root) {
  const std::optional<std::filesystem::path> path = find_config_file(root);
  if (!path) return std::optional<ConfigFile>();
  Result<ConfigFile, ConfigLoadError> config = load_config_file(*path, &root);
  if (!config.ok()) return Err(std::move(config).error());
  return std::optional<ConfigFile>(std::move(config).value());
}

Result<ConfigFormat> parse_config_format(std::string_view name) {
  std::string lowered;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // Only ASCII letters can lower-case into an accepted name.
    lowered += b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b < 0x80 ? c : '\x01';
  }
  if (lowered == "yaml" || lowered == "yml") return ConfigFormat::Yaml;
  if (lowered == "json") return ConfigFormat::Json;
  if (lowered == "toml") return ConfigFormat::Toml;
  return Err("Unknown format: '" + std::string(name) + "'. Use 'yaml', 'json' or 'toml'");
}

ConfigFormat config_format_or_default(std::optional<std::string_view> name) {
  if (!name) return ConfigFormat::Yaml;
  Result<ConfigFormat> format = parse_config_format(*name);
  return format.ok() ? format.value() : ConfigFormat::Yaml;
}

}  // namespace velkor::config
