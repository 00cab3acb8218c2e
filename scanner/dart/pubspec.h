#pragma once
// The record of pubspec.yaml.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "model/result.h"

namespace velkor::scanner::dart {

struct Pubspec {
  // As written; an empty quoted scalar gives a present, empty name.
  std::optional<std::string> name;
  // The keys of the `dependencies` mapping, in byte order, each once.
  std::optional<std::set<std::string>> dependencies;

  bool operator==(const Pubspec&) const = default;
};

// The failure is the YAML reader's message ("invalid type: sequence,
// expected struct Pubspec", "duplicate field `name`", ...).
Result<Pubspec> read_pubspec(std::string_view text);

}  // namespace velkor::scanner::dart
