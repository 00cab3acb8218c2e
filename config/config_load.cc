/*
 * Loading runs in stages: probe the root for a candidate name, check that it exists, pick a format
 * from the extension, read the bytes, check them as UTF-8, then hand them to one reader. The first
 * stage that fails ends the load and sets the kind of the ConfigLoadError. load_workspace_config
 * runs the whole chain and passes its root on for the containment check, while load_config_file
 * starts from a given path. The functions share no mutable state.
 */
#include "config/config_load.h"

#include <sys/stat.h>

#include <optional>

#include "config/json_form.h"
#include "config/toml_form.h"
#include "config/yaml_form.h"
#include "files/workspace_file.h"
#include "model/unicode_text.h"

namespace velkor::config {

namespace {

// Both the name given to a file and the names probed are built from this, so they stay in step.
constexpr std::string_view kBaseName = "velkor";

// Serves the kinds whose whole text is `message`. Parse errors are built directly, since display()
// prefers `parse` once it is set.
ConfigLoadError load_error(ConfigLoadErrorKind kind, std::string message) {
  return ConfigLoadError{kind, std::move(message), std::nullopt};
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last component of a path as text, trailing separators and "."
// components dropped: "a/velkor.json/" -> "velkor.json", "a/." -> "a".
std::string_view last_component(std::string_view path) {
  // Dropping a "." component can expose another separator, so both steps repeat: "a//." becomes
  // "a/", then "a". The dot of ".." has no separator before it, so ".." survives.
  for (;;) {
    while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    if (path.size() >= 2 && path.back() == '.' && is_separator(path[path.size() - 2])) {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  // A lone "." has no separator before it, so the loop leaves it; it names no file and yields an
  // empty component.
  if (path == ".") return {};
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// Returns a view into `name`, without the dot. "velkor.tar.json" gives "json", and "velkor." gives
// an empty extension, which differs from none. ".." is excluded by name because its last dot is at
// index 1 and would pass the leading-dot test.
std::optional<std::string_view> extension_of(std::string_view name) {
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// The whole file as bytes, read through the workspace file reader: a
// regular file only (a FIFO is refused before any read), at most
// kMaxConfigFileBytes, and with a `root`, never a file that resolves
// outside it. The texts name the configuration file, never where a link
// leads: a cloned repository can point its configuration at a private key
// or /etc/passwd, and the answer goes to whoever asks.
Result<std::string, ConfigLoadError> read_config_bytes(const std::filesystem::path& path,
                                                       const std::filesystem::path* root) {
  // Declared at function scope because the reader receives a pointer to it. It stays empty without
  // a root, and the reader then gets null.
  std::optional<files::WorkspaceRoot> workspace;
  if (root != nullptr) workspace.emplace(*root);
  Result<std::string, files::ReadError> text =
      files::read_workspace_file(path, workspace ? &*workspace : nullptr, kMaxConfigFileBytes);
  if (text.ok()) return std::move(text).value();
  const files::ReadError& error = text.error();
  std::string message;
  // All four failures end up as kind Io, told apart only by text. The size is spelled out in its
  // message, so it must change along with kMaxConfigFileBytes.
  switch (error.failure) {
    case files::ReadFailure::kSystem: message = error.reason(); break;
    case files::ReadFailure::kNotRegular: message = "Config file is not a regular file: " + path.string(); break;
    case files::ReadFailure::kTooLarge: message = "Config file is larger than 16 MiB: " + path.string(); break;
    case files::ReadFailure::kOutsideRoot:
      message = "Config file is a link that leads outside the workspace: " + path.string();
      break;
  }
  return Err(load_error(ConfigLoadErrorKind::Io, std::move(message)));
}

}  // namespace

std::string config_file_name(ConfigFormat format) {
  switch (format) {
    case ConfigFormat::Yaml: return std::string(kBaseName) + ".yaml";
    case ConfigFormat::Json: return std::string(kBaseName) + ".json";
    case ConfigFormat::Toml: return std::string(kBaseName) + ".toml";
  }
  // Reached only by a value outside the enumerators; parse_config_text falls back to TOML in the
  // same way.
  return std::string(kBaseName) + ".toml";
}

std::optional<std::filesystem::path> find_config_file(const std::filesystem::path& root) {
  // Array order is precedence: with both velkor.yml and velkor.json present, velkor.yml wins.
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
  // Existence is tested before the extension, so a missing "velkor.txt" is reported as not found
  // rather than as an unknown format. Every stat failure counts as not found, including an
  // unsearchable parent directory.
  if (::stat(path.c_str(), &st) != 0) {
    return Err(load_error(ConfigLoadErrorKind::NotFound, "Config file not found: " + path.string()));
  }
  // Settled before reading, so a file with an unknown extension is never opened here.
  const std::optional<ConfigFormat> format = config_format_from_extension(path);
  if (!format) return Err(load_error(ConfigLoadErrorKind::UnknownFormat, unknown_config_format_message(path)));
  Result<std::string, ConfigLoadError> text = read_config_bytes(path, root);
  if (!text.ok()) return Err(std::move(text).error());
  // Checked once here for all three formats, before any reader sees the text.
  if (!is_valid_utf8(text.value())) {
    return Err(load_error(ConfigLoadErrorKind::Io, "stream did not contain valid UTF-8"));
  }
  Result<ConfigFile, ConfigError> config = parse_config_text(text.value(), *format);
  if (!config.ok()) return Err(ConfigLoadError{ConfigLoadErrorKind::Parse, {}, std::move(config).error()});
  return std::move(config).value();
}

std::string unknown_config_format_message(const std::filesystem::path& path) {
  const std::optional<std::string_view> ext = extension_of(last_component(path.native()));
  // An empty extension is still an extension: "velkor." is shown as '', not 'none'.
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
  // A success holding no value, so callers must test both the Result and the optional inside it.
  if (!path) return std::optional<ConfigFile>();
  // A file that vanishes after the probe comes back as a NotFound error, not as an empty success.
  Result<ConfigFile, ConfigLoadError> config = load_config_file(*path, &root);
  if (!config.ok()) return Err(std::move(config).error());
  return std::optional<ConfigFile>(std::move(config).value());
}

Result<ConfigFormat> parse_config_format(std::string_view name) {
  std::string lowered;
  for (char c : name) {
    // Unsigned, so bytes from 0x80 up compare as large values. They become \x01, which no accepted
    // name contains, so such a name cannot match.
    const auto b = static_cast<unsigned char>(c);
    // Only ASCII letters can lower-case into an accepted name.
    lowered += b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b < 0x80 ? c : '\x01';
  }
  if (lowered == "yaml" || lowered == "yml") return ConfigFormat::Yaml;
  if (lowered == "json") return ConfigFormat::Json;
  if (lowered == "toml") return ConfigFormat::Toml;
  // Quotes the name as given, not the lowered copy with its replaced bytes.
  return Err("Unknown format: '" + std::string(name) + "'. Use 'yaml', 'json' or 'toml'");
}

// A misspelling such as "yamll" silently gives Yaml; a caller that must report it needs
// parse_config_format.
ConfigFormat config_format_or_default(std::optional<std::string_view> name) {
  if (!name) return ConfigFormat::Yaml;
  Result<ConfigFormat> format = parse_config_format(*name);
  return format.ok() ? format.value() : ConfigFormat::Yaml;
}

}  // namespace velkor::config
