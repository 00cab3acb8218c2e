#pragma once
// Finding and reading a workspace's configuration file.
//
// The file is the first of velkor.yaml, velkor.yml, velkor.json and
// velkor.toml that exists at the workspace root; its extension alone decides
// the reader (a velkor.yaml holding JSON is read as YAML, which takes a
// plain JSON object). A broken file is an error even when a later candidate
// would read: there is no fallback. Nothing is cached; every call reads the
// disk afresh.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_error.h"
#include "config/config_file.h"
#include "files/workspace_file.h"
#include "model/result.h"

namespace velkor::config {

// Files larger than this are refused unread: the cap of every manifest.
inline constexpr std::uint64_t kMaxConfigFileBytes = files::kManifestSizeCap;

enum class ConfigLoadErrorKind : std::uint8_t { NotFound, UnknownFormat, Io, Parse };

struct ConfigLoadError {
  ConfigLoadErrorKind kind = ConfigLoadErrorKind::Io;
  // NotFound, UnknownFormat and Io: the whole text.
  std::string message;
  // Parse: the reader's error, displayed as it displays itself.
  std::optional<ConfigError> parse;

  std::string display() const { return parse ? parse->display() : message; }
};

// "velkor.yaml", "velkor.json", "velkor.toml".
std::string config_file_name(ConfigFormat format);

// The path of the configuration file at `root`, or none. A probe follows
// links and counts any failure as absence; it does not ask for a regular
// file, so a directory named velkor.yaml is found (and then fails to load).
std::optional<std::filesystem::path> find_config_file(const std::filesystem::path& root);

// From the last component's extension, compared exactly: yaml and yml,
// json, toml. "velkor.YAML", ".yaml" and "velkor" give none.
std::optional<ConfigFormat> config_format_from_extension(const std::filesystem::path& path);

// Reads a regular file of at most kMaxConfigFileBytes as UTF-8 (through the
// workspace file reader, files/workspace_file.h) and hands it
// to the reader of its format. Texts of the failures:
//   Config file not found: <path>
//   Unknown config format: 'YAML'. Use .yaml, .json or .toml
//   stream did not contain valid UTF-8
//   the system's error text ("Is a directory", "Permission denied", ...)
//   Config file is not a regular file: <path>
//   Config file is larger than 16 MiB: <path>
//   Config file is a link that leads outside the workspace: <path>
// The last one only with a `root`: the file, every link resolved, must be
// `root` or lie below it. A file the user named outright has no root.
Result<ConfigFile, ConfigLoadError> load_config_file(const std::filesystem::path& path,
                                                     const std::filesystem::path* root = nullptr);

// "Unknown config format: 'YAML'. Use .yaml, .json or .toml" for the
// extension of `path` as it stands, or 'none' without a (UTF-8) extension.
std::string unknown_config_format_message(const std::filesystem::path& path);

// The reader of `format` over the whole text.
Result<ConfigFile, ConfigError> parse_config_text(std::string_view text, ConfigFormat format);

// None when the workspace has no configuration file (no error), else the
// file read by load_config_file with `root` as the root it must stay in.
Result<std::optional<ConfigFile>, ConfigLoadError> load_workspace_config(const std::filesystem::path& root);

// A format named by a user, any case: "yaml", "YML", "json", "toml"; else
// "Unknown format: 'yamll'. Use 'yaml', 'json' or 'toml'".
Result<ConfigFormat> parse_config_format(std::string_view name);

// Yaml unless `name` is given and parse_config_format accepts it.
ConfigFormat config_format_or_default(std::optional<std::string_view> name);

}  // namespace velkor::config
