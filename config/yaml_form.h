#pragma once
// The YAML form of the configuration file (velkor.yaml, velkor.yml).
//
// Reading takes one document whose root is the ConfigFile mapping. Records
// are mappings only (no positional form); a text takes any scalar as it is
// written (the plain scalar 123 is the text "123"); an empty value, as after
// `layers:` with nothing behind the colon, is the empty list, map or record,
// and for optional values also the null words ~, null, Null and NULL.
// Numbers and booleans come only from plain scalars: `depth: 0x10` is 16,
// `depth: "3"` is refused as a string.
//
// A refusal names the value's place and where it starts:
//   layers:
//     - description: core
//   ->  layers[0]: missing field `name` at line 2 column 5
// Anchors and aliases are followed; every alias followed counts, and a
// document that needs more than 100 expansions per event it holds is
// refused with "repetition limit exceeded" (a billion-laughs document stops
// early instead of expanding).

#include <string>
#include <string_view>

#include "config/config_error.h"
#include "config/config_file.h"
#include "model/result.h"

namespace velkor::config {

// Reads the whole text as at most one YAML document holding a ConfigFile.
// An empty text, or one of comments only, is an empty configuration.
Result<ConfigFile, ConfigError> read_config_yaml(std::string_view text);

// Block-style YAML, keys in declaration order, empty lists and maps and
// absent values left out; module paths as flow sequences ([apps, web]),
// texts quoted whenever another YAML reader could take them for anything
// but a string. An empty configuration is "{}".
std::string write_config_yaml(const ConfigFile& config);

}  // namespace velkor::config
