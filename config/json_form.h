#pragma once
// The JSON form of the configuration file (velkor.json).
//
// Reading accepts every record as an object ({"name": "core"}) or in
// positional form, an array of its fields in declaration order
// (["core", null, [["core"]]]), trailing fields with defaults left off.
// Refusals carry the reader's place as " at line L column C", the column
// counted in bytes before that place within its line:
//   {"layers": [{}]}  ->  missing field `name` at line 1 column 14

#include <string>
#include <string_view>

#include "config/config_error.h"
#include "config/config_file.h"
#include "model/result.h"

namespace velkor::config {

// Reads the whole text as one ConfigFile; only whitespace may follow it.
Result<ConfigFile, ConfigError> read_config_json(std::string_view text);

// Two-space indented JSON, keys in declaration order, empty lists and maps
// and absent values left out; no line break after the closing brace. An
// empty configuration is "{}".
std::string write_config_json(const ConfigFile& config);

}  // namespace velkor::config
