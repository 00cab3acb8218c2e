#pragma once
// The TOML form of the configuration file (velkor.toml).
//
// The root table is the ConfigFile. Every record is a table (a header, an
// element of an array of tables, an inline table, dotted keys: all alike)
// or, leniently, an array of its fields in declaration order with trailing
// fields that have defaults left off:
//   [[rules]]
//   from = ["ui"]            # a selector given as [layer]
//   to = { layer = "core" }
// A table's keys are read in byte order of their names, so of two faulty
// keys the one that sorts first is reported. A refusal quotes the line:
//   TOML parse error at line 2, column 8
//     |
//   2 | name = 3
//     |        ^
//   invalid type: integer `3`, expected a string

#include <string>
#include <string_view>

#include "config/config_error.h"
#include "config/config_file.h"
#include "model/result.h"

namespace velkor::config {

// Parses the whole text as one TOML document and reads its root table.
// The error carries the text so that its display can quote the line.
Result<ConfigFile, ConfigError> read_config_toml(std::string_view text);

// A TOML document of the record: top-level plain values first, then the
// tables and arrays of tables in declaration order ([[layers]], [[rules]],
// [layout.nodes], [[views]], [[dependencies]], [workspaces.<key>]), layout
// nodes in ascending id order. Selectors, node positions and the
// dependencyConfig flags are inline tables. An empty configuration is "".
std::string write_config_toml(const ConfigFile& config);

}  // namespace velkor::config
