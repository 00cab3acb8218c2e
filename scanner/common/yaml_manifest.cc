/*
 * Turns YAML text into a flat list of nodes and hands chosen top-level fields of a mapping to a
 * callback. compose() drives libyaml's event parser and links nodes by index, which stays valid
 * while the vector grows and lets an alias share its anchor's node. read_record() composes first,
 * wraps the result in a RecordReader and walks the root's alternating keys and values. Field
 * callbacks get that same reader for null checks, text and positioned errors. The reader only
 * refers to the nodes, so the Composed must outlive it.
 */
#include "scanner/common/yaml_manifest.h"

#include <yaml.h>

#include <cctype>
#include <map>
#include <memory>

namespace velkor::scanner::yaml {

namespace {

std::string mark_text(const yaml_mark_t& mark) {
  return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

std::string parser_error(const yaml_parser_t& parser) {
  std::string text = parser.problem ? parser.problem : "unknown YAML error";
  text += mark_text(parser.problem_mark);
  if (parser.context) {
    text += ", ";
    text += parser.context;
    // The context's position is added only where it differs from the problem's, so one place is
    // not printed twice.
    if (parser.context_mark.line != parser.problem_mark.line ||
        parser.context_mark.column != parser.problem_mark.column) {
      text += mark_text(parser.context_mark);
    }
  }
  return text;
}

// The pointer belongs to the event and dies with it; it is null when the node has no anchor.
const char* event_anchor(const yaml_event_t& event) {
  switch (event.type) {
    case YAML_SCALAR_EVENT: return reinterpret_cast<const char*>(event.data.scalar.anchor);
    case YAML_SEQUENCE_START_EVENT: return reinterpret_cast<const char*>(event.data.sequence_start.anchor);
    case YAML_MAPPING_START_EVENT: return reinterpret_cast<const char*>(event.data.mapping_start.anchor);
    default: return nullptr;
  }
}

constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";

bool is_null_word(std::string_view text) {
  return text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// One sign is dropped before the prefix is looked at, so "-0x1F" is an integer. "0x" alone is not,
// because all() refuses an empty rest.
bool is_integer_text(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t.empty()) return false;
  auto all = [](std::string_view s, auto pred) {
    if (s.empty()) return false;
    for (char c : s) {
      if (!pred(c)) return false;
    }
    return true;
  };
  if (t.starts_with("0x")) return all(t.substr(2), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  if (t.starts_with("0o")) return all(t.substr(2), [](char c) { return c >= '0' && c <= '7'; });
  if (t.starts_with("0b")) return all(t.substr(2), [](char c) { return c == '0' || c == '1'; });
  // "0" passes but "007" does not; having neither point nor exponent, it is no float either and is
  // reported as a string.
  if (t.size() > 1 && t[0] == '0') return false;
  return all(t, [](char c) { return c >= '0' && c <= '9'; });
}

// The exponent resets `digits`, so it needs digits of its own: "1e-5" passes, "1e" fails. Plain
// "12" fails for lack of a point or exponent.
bool is_float_text(std::string_view t) {
  if (t == ".inf" || t == "-.inf" || t == "+.inf" || t == ".nan") return true;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  bool digits = false, point = false, exponent = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E') && digits && !exponent) {
      exponent = true;
      digits = false;
      if (i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) ++i;
    } else {
      return false;
    }
  }
  return digits && (point || exponent);
}

// How a node is named in "invalid type: {}, expected {}".
std::string found_words(const Node& node) {
  if (node.kind == NodeKind::kMapping) return "map";
  if (node.kind == NodeKind::kSequence) return "sequence";
  // Only a plain, untagged scalar is typed by its text: 12 is an integer, while a quoted "12" is a
  // string.
  if (node.plain && node.tag.empty()) {
    const std::string& v = node.value;
    if (v.empty() || is_null_word(v)) return "unit value";
    if (v == "true" || v == "True" || v == "TRUE" || v == "false" || v == "False" || v == "FALSE") {
      return "boolean `" + v + "`";
    }
    if (is_integer_text(v)) return "integer `" + v + "`";
    if (is_float_text(v)) return "floating point `" + v + "`";
  }
  return "string \"" + node.value + "\"";
}

}  // namespace

Result<Composed> compose(std::string_view text) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return Err(std::string("cannot initialise the YAML reader"));
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> guard(&parser, yaml_parser_delete);
  // libyaml reads from `text` in place, so the view must stay valid until parsing ends.
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());

  Composed out;
  std::map<std::string, std::size_t> anchors;
  std::vector<std::size_t> open;  // collections being filled
  // With no collection open, the node is a document's root; otherwise it joins the innermost open
  // collection.
  auto attach = [&](std::size_t index) {
    if (open.empty()) {
      out.documents.push_back(index);
    } else {
      out.nodes[open.back()].children.push_back(index);
    }
  };
  for (;;) {
    yaml_event_t event;
    // The event is guarded only after a successful parse, as a failed one leaves nothing to
    // delete.
    if (!yaml_parser_parse(&parser, &event)) return Err(parser_error(parser));
    std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> event_guard(&event, yaml_event_delete);
    if (event.type == YAML_STREAM_END_EVENT) break;
    if (event.type == YAML_DOCUMENT_START_EVENT) {
      if (out.documents.size() >= 1) {
        return Err(std::string("deserializing from YAML containing more than one document is not supported"));
      }
      anchors.clear();
      continue;
    }
    if (event.type == YAML_ALIAS_EVENT) {
      auto found = anchors.find(reinterpret_cast<const char*>(event.data.alias.anchor));
      if (found == anchors.end()) return Err("unknown anchor" + mark_text(event.start_mark));
      // The anchored node's index is attached again: in `[&a x, *a]` the sequence is node 0 and
      // its children are 1 and 1.
      attach(found->second);
      continue;
    }
    if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) {
      // libyaml pairs each end event with a start, so `open` is not empty here.
      open.pop_back();
      continue;
    }
    if (event.type != YAML_SCALAR_EVENT && event.type != YAML_SEQUENCE_START_EVENT &&
        event.type != YAML_MAPPING_START_EVENT) {
      continue;
    }
    Node node;
    node.line = event.start_mark.line;
    node.column = event.start_mark.column;
    if (event.type == YAML_SCALAR_EVENT) {
      node.kind = NodeKind::kScalar;
      node.value.assign(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
      if (event.data.scalar.tag) node.tag = reinterpret_cast<const char*>(event.data.scalar.tag);
      node.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    } else {
      node.kind = event.type == YAML_SEQUENCE_START_EVENT ? NodeKind::kSequence : NodeKind::kMapping;
    }
    std::size_t index = out.nodes.size();
    out.nodes.push_back(std::move(node));
    // Registered before the children arrive, so `&a [*a]` makes node 0 its own child; code that
    // descends through children must allow for cycles. A reused anchor name points later aliases
    // at the newer node.
    if (const char* anchor = event_anchor(event)) anchors[anchor] = index;
    attach(index);
    if (event.type != YAML_SCALAR_EVENT) {
      // Opened only after attach(), or the collection would become its own child.
      open.push_back(index);
      // Past a sane depth only hostile input goes on, and libyaml's cost per
      // token grows with the nesting around it.
      if (open.size() > kMaxYamlNesting) {
        return Err("recursion limit exceeded at line " + std::to_string(event.start_mark.line + 1) + " column " +
                   std::to_string(event.start_mark.column + 1));
      }
    }
  }
  return out;
}

std::string RecordReader::error_at(const std::string& path, const Node& node, const std::string& message) const {
    std::string text = path.empty() ? message : path + ": " + message;
    // A node at the very start of the text (0, 0) gets no position in its message.
    if (node.line != 0 || node.column != 0) {
      text += " at line " + std::to_string(node.line + 1) + " column " + std::to_string(node.column + 1);
    }
    return text;
  }

std::string RecordReader::invalid_type(const std::string& path, const Node& node, std::string_view expected) const {
    return error_at(path, node, "invalid type: " + found_words(node) + ", expected " + std::string(expected));
  }

// A quoted "null" or "" is text, not null. Without a tag, empty text and the null words count as
// null; a tag other than the null tag makes the answer false.
Result<bool> RecordReader::is_null(const std::string& path, const Node& node) const {
    if (node.kind != NodeKind::kScalar || !node.plain) return false;
    if (node.tag.empty()) return node.value.empty() || is_null_word(node.value);
    if (node.tag == kNullTag) {
      if (is_null_word(node.value)) return true;
      return Err(error_at(path, node, "invalid value: string \"" + node.value + "\", expected null"));
    }
    return false;
  }

// Gives the scalar's text as written, so 1.10 stays "1.10". A null word also comes back as text,
// so a caller that treats null as absent must ask is_null() first.
Result<std::string> RecordReader::read_text(const std::string& path, const Node& node) const {
    if (node.kind != NodeKind::kScalar) return Err(invalid_type(path, node, "a string"));
    return node.value;
  }

// Reads the top level of a record: calls `field(key, value node)` for each
// key that names a field (once each), or leaves the record empty.
Status<std::string> read_record(std::string_view text, std::string_view record, std::vector<std::string_view> fields,
                                const FieldReader& field) {
  Result<Composed> composed = compose(text);
  if (!composed.ok()) return Err(std::move(composed).error());
  if (composed->documents.empty()) return Ok();
  RecordReader reader(composed.value());
  const Node& top = reader.node(composed->documents.front());
  // An empty root counts as an empty record, but `~` goes on to fail as "unit value".
  if (top.kind == NodeKind::kScalar && top.plain && top.tag.empty() && top.value.empty()) return Ok();
  if (top.kind != NodeKind::kMapping) return Err(reader.invalid_type("", top, "struct " + std::string(record)));
  std::vector<bool> seen(fields.size(), false);
  // Keys sit at even indexes, each value right after its key. Unlisted keys are passed over
  // without looking at their values.
  for (std::size_t i = 0; i + 1 < top.children.size(); i += 2) {
    const Node& key = reader.node(top.children[i]);
    if (key.kind != NodeKind::kScalar) return Err(reader.invalid_type("", key, "field identifier"));
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (key.value != fields[f]) continue;
      // The position reported is that of the whole mapping, not of the second key. The callback
      // has already run for the first one.
      if (seen[f]) return Err(reader.error_at("", top, "duplicate field `" + key.value + "`"));
      seen[f] = true;
      Status<std::string> status = field(reader, key.value, reader.node(top.children[i + 1]));
      if (!status.ok()) return status;
    }
  }
  return Ok();
}

}  // namespace velkor::scanner::yaml
