#pragma once
// YAML manifests (workspace and package manifests) read into typed
// records. The document is first composed from libyaml's events into a node
// list (explicit stack, no recursion; nesting deeper than 128 levels is
// refused, as in the configuration reader), then a record reader picks the
// fields it knows. Aliases point at their anchored node; nothing is copied,
// and field readers never descend into values they skip, so nested aliases
// cost nothing. Pure readers: they touch no file and log nothing.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace velkor::scanner::yaml {

inline constexpr std::size_t kMaxYamlNesting = 128;

enum class NodeKind { kScalar, kSequence, kMapping };

struct Node {
  NodeKind kind = NodeKind::kScalar;
  std::string value;  // scalar text
  std::string tag;
  bool plain = true;  // a plain (unquoted, non-block) scalar
  std::vector<std::size_t> children;  // sequence items; mapping keys and values alternate
  std::size_t line = 0, column = 0;   // 0-based
};

struct Composed {
  std::vector<Node> nodes;
  std::vector<std::size_t> documents;  // root node of each document
};

Result<Composed> compose(std::string_view text);

// Reads values of a composed document and words their errors the way the
// manifests' users expect ("packages[1]: invalid type: map, expected a
// string at line 3 column 5").
class RecordReader {
 public:
  explicit RecordReader(const Composed& composed) : nodes_(composed.nodes) {}

  std::string error_at(const std::string& path, const Node& node, const std::string& message) const;
  std::string invalid_type(const std::string& path, const Node& node, std::string_view expected) const;
  // Null values make a field absent; a null-tagged non-null word is refused.
  Result<bool> is_null(const std::string& path, const Node& node) const;
  Result<std::string> read_text(const std::string& path, const Node& node) const;

  const Node& node(std::size_t index) const { return nodes_[index]; }

 private:
  const std::vector<Node>& nodes_;
};

using FieldReader = std::function<Status<std::string>(const RecordReader&, const std::string& key, const Node& value)>;

// Reads the top level of a record named `record`: calls `field` for each
// key that is one of `fields` (once each; a second is "duplicate field"), or
// leaves the record empty for an empty document.
Status<std::string> read_record(std::string_view text, std::string_view record, std::vector<std::string_view> fields,
                                const FieldReader& field);

}  // namespace velkor::scanner::yaml
