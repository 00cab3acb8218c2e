/*
 * Turns the text of pnpm-workspace.yaml into its package patterns by handing the YAML record
 * reader a callback for the one listed key, `packages`.
 */
#include "scanner/javascript/pnpm_workspace.h"

#include "scanner/common/yaml_manifest.h"

namespace velkor::scanner::javascript {

Result<PnpmWorkspaceConfig> read_pnpm_workspace_config(std::string_view text) {
  PnpmWorkspaceConfig config;
  Status<std::string> status = yaml::read_record(
      text, "PnpmWorkspaceConfig", {"packages"},
      [&](const yaml::RecordReader& reader, const std::string& key, const yaml::Node& value) -> Status<std::string> {
        Result<bool> null = reader.is_null(key, value);
        if (!null.ok()) return Err(std::move(null).error());
        if (null.value()) return Ok();
        if (value.kind != yaml::NodeKind::kSequence) return Err(reader.invalid_type(key, value, "a sequence"));
        std::vector<std::string> packages;
        for (std::size_t i = 0; i < value.children.size(); ++i) {
          // Each item is read under its own indexed key, the second one as `packages[1]`, so the
          // reader can tell items apart.
          Result<std::string> item =
              reader.read_text(key + "[" + std::to_string(i) + "]", reader.node(value.children[i]));
          if (!item.ok()) return Err(std::move(item).error());
          packages.push_back(std::move(item).value());
        }
        // Assigned only once every item has been read as text: one bad item fails the whole record
        // instead of leaving a shortened list.
        config.packages = std::move(packages);
        return Ok();
      });
  if (!status.ok()) return Err(std::move(status).error());
  return config;
}

}  // namespace velkor::scanner::javascript
