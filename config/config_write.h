#pragma once
// Writing the configuration back (declare_dependency is the only writer).
//
// The file is rewritten whole from the record: comments, key order, quoting
// and keys the reader skipped are gone, empty lists and absent values are
// left out. The replacement is atomic: the text goes to a temporary file
// beside the target, is flushed to disk and renamed over it, so a reader
// sees the old file or the new one and a failed write leaves the old one
// untouched. A target that is a symbolic link or not a regular file is
// refused, so a workspace cannot point the write at a file elsewhere.
// Temporary files that a writer killed mid-way left beside the target
// (.velkor.json.<pid>.<n>.tmp, the pid's process gone) are removed by the
// next write into that folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "config/config_file.h"
#include "model/result.h"

namespace velkor::config {

// The text of `config` in `format`.
Result<std::string> serialize_config(const ConfigFile& config, ConfigFormat format);

// Replaces the configuration file at `path` in the format its extension
// names; "Unknown config format: ..." and nothing written otherwise.
Status<> save_config_file(const ConfigFile& config, const std::filesystem::path& path);

// Writes `config` to `target`, or to the new file's name for `format`
// (velkor.yaml, ...) inside `target` when that is a directory; returns the
// path written.
Result<std::filesystem::path> write_config_in_dir(const ConfigFile& config, const std::filesystem::path& target,
                                                  ConfigFormat format);

// An empty configuration as `dir`/velkor.yaml.
Result<std::filesystem::path> create_default_config_file(const std::filesystem::path& dir);

// Reads the workspace's configuration afresh (an empty one when there is
// none), lets `change` edit it and writes it back: to the file found, or as
// a new velkor.yaml at `root`. Updates of one workspace from several calls
// or processes run one after another, each on the result of the one
// before, so two declarations made at once both end up in the file.
// Returns the path written; a configuration that fails to load, or a
// failing `change`, writes nothing.
Result<std::filesystem::path> update_workspace_config(const std::filesystem::path& root,
                                                      const std::function<Status<>(ConfigFile&)>& change);

// Where an update failed: reading the file, in `change`, or writing.
enum class ConfigUpdateStep : std::uint8_t { Load, Change, Save };

struct ConfigUpdateError {
  ConfigUpdateStep step = ConfigUpdateStep::Save;
  // Load: the loader's error as it displays itself, without a prefix.
  std::string message;
};

struct ConfigUpdate {
  std::filesystem::path path;  // the file found, or the new file's path
  bool written = false;
};

// update_workspace_config for a change that may find nothing to do: when
// `change` returns false the file is left as it is (none is created) and
// `written` is false.
Result<ConfigUpdate, ConfigUpdateError> edit_workspace_config(
    const std::filesystem::path& root, const std::function<Result<bool>(ConfigFile&)>& change);

}  // namespace velkor::config
