/*
 * Turns pubspec text into a Pubspec: the shared YAML record reader calls back with a key and its
 * value, and the callback fills a local record that is returned only when the reader reports
 * success.
 */
#include "scanner/dart/pubspec.h"

#include "scanner/common/yaml_manifest.h"

namespace velkor::scanner::dart {

Result<Pubspec> read_pubspec(std::string_view text) {
  Pubspec pubspec;
  Status<std::string> status = yaml::read_record(
      text, "Pubspec", {"name", "dependencies"},
      [&](const yaml::RecordReader& reader, const std::string& key, const yaml::Node& value) -> Status<std::string> {
        Result<bool> null = reader.is_null(key, value);
        if (!null.ok()) return Err(std::move(null).error());
        // A null value, as in a bare `dependencies:`, leaves the optional unset instead of failing
        // as a wrong type.
        if (null.value()) return Ok();
        if (key == "name") {
          Result<std::string> name = reader.read_text(key, value);
          if (!name.ok()) return Err(std::move(name).error());
          pubspec.name = std::move(name).value();
          return Ok();
        }
        if (value.kind != yaml::NodeKind::kMapping) return Err(reader.invalid_type(key, value, "a map"));
        std::set<std::string> names;
        // Children alternate key and value, so only the even indexes are read: `path: ^1.0.0`
        // gives "path", and its constraint is not looked at.
        for (std::size_t i = 0; i + 1 < value.children.size(); i += 2) {
          Result<std::string> name = reader.read_text(key, reader.node(value.children[i]));
          if (!name.ok()) return Err(std::move(name).error());
          names.insert(std::move(name).value());
        }
        pubspec.dependencies = std::move(names);
        return Ok();
      });
  if (!status.ok()) return Err(std::move(status).error());
  return pubspec;
}

}  // namespace velkor::scanner::dart
