#pragma once
// The records of the cycle analysis.
//
// Vocabulary:
//   snarvel        a strongly connected group of at least two modules inside
//                  a package (at one nesting level), or of at least two
//                  packages; every member reaches every other one.
//   level k        modules grouped by their first k path segments below the
//                  package: at level 1 p::a::x and p::a::y both count as p::a.
//   loop           a closed list of paths [a, b, c, a]; the representative
//                  loop is the shortest one through the smallest member.
//   deep edge      an edge inside a snarvel as the scan found it, below the
//                  level of the snarvel, with the references behind it.
//   cut            an edge suggested for removal so that the snarvel falls
//                  apart; the ranked cut list puts rule-breaking edges first.
//
// Every list here is ordered by fixed rules (byte order of paths, the walks
// of the analysis); nothing depends on hash order.

#include <compare>
#include <cstdint>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cycles/shared_list.h"
#include "model/building_block.h"

namespace velkor::cycles {

using LocationList = SharedList<SourceLocation>;
using TextList = SharedList<std::string>;

// A module path shared between the records that show it: the analysis
// keeps one table of paths per package and every record points into it, so
// copying a name copies a pointer. It reads like the text it holds.
class PathName {
 public:
  PathName() : text_(empty_text()) {}
  PathName(const char* text) : text_(std::make_shared<const std::string>(text)) {}
  PathName(std::string_view text) : text_(std::make_shared<const std::string>(text)) {}
  PathName(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  // Entry `id` of a table that the name keeps alive.
  PathName(const std::shared_ptr<const std::vector<std::string>>& table, std::size_t id)
      : text_(table, &(*table)[id]) {}

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }
  operator std::string_view() const { return *text_; }
  bool empty() const { return text_->empty(); }
  std::size_t size() const { return text_->size(); }
  // The same entry of the same table (or the same copy): equal texts.
  bool same_entry(const PathName& other) const { return text_ == other.text_; }

  friend bool operator==(const PathName& a, const PathName& b) { return a.text_ == b.text_ || *a.text_ == *b.text_; }
  friend std::strong_ordering operator<=>(const PathName& a, const PathName& b) { return *a.text_ <=> *b.text_; }
  friend std::ostream& operator<<(std::ostream& out, const PathName& name) { return out << *name.text_; }

 private:
  static const std::shared_ptr<const std::string>& empty_text() {
    static const std::shared_ptr<const std::string> kEmpty = std::make_shared<const std::string>();
    return kEmpty;
  }

  std::shared_ptr<const std::string> text_;
};

// One edge of a loop: from and to are member paths (or package names).
struct SnarvelEdge {
  std::string from;
  std::string to;
  LocationList references;

  bool operator==(const SnarvelEdge&) const = default;
};

// One scanned edge inside a snarvel: `texts` holds the statement text of
// each reference, entry for entry beside `references`.
struct DeepCycleEdge {
  PathName from;
  PathName to;
  LocationList references;
  TextList texts;

  bool operator==(const DeepCycleEdge&) const = default;
};

enum class Priority : std::uint8_t { High = 0, Medium = 1, Low = 2 };

// "High", "Medium" or "Low".
std::string_view priority_name(Priority priority);

struct SnarvelPriority {
  std::uint64_t lines_inside = 0;  // lines of the members' blocks
  std::uint64_t lines_total = 0;   // lines of the whole workspace
  std::uint8_t level = 0;          // 0 top level, 1 one level down, 2 deeper
  Priority band = Priority::High;

  bool operator==(const SnarvelPriority&) const = default;
};

using EdgePair = std::pair<std::string, std::string>;

struct CircularDependency {
  std::vector<std::string> representative_loop;  // closed: [s, ..., s]
  std::vector<std::string> members;              // distinct, ascending byte order
  std::vector<SnarvelEdge> representative_edges;
  std::vector<DeepCycleEdge> deep_edges;         // sorted by from, then to; unique pairs
  std::vector<std::vector<SnarvelEdge>> loops;   // enumerated loops; never empty
  std::vector<EdgePair> rule_breaking_edges;     // filled by mark_rule_breaking_cycle_edges
  std::optional<std::string> package;            // absent between packages
  std::optional<SnarvelPriority> priority;       // set by rank_circular_dependencies
  bool loops_truncated = false;                  // the loop enumeration hit a limit

  bool operator==(const CircularDependency&) const = default;
};

// One suggested cut, in ranked order within its list.
struct CutSuggestion {
  std::string from;
  std::string to;
  LocationList references;
  std::uint64_t loops_broken = 0;  // among loops no earlier cut broke
  std::uint64_t reference_count = 0;
  bool breaks_rule = false;

  bool operator==(const CutSuggestion&) const = default;
};

// A symbol worth moving out of `module` into a module below its importers.
struct SymbolMove {
  std::string symbol;
  std::string module;
  std::vector<std::string> importers;  // members, ascending, each once
  std::uint64_t loops_broken = 0;

  bool operator==(const SymbolMove&) const = default;
};

// The answer to "would from -> to close a loop?". When it does, `path`
// starts at `to` and ends at a module related to `from`; the loop is `from`
// followed by `path`.
struct CycleVerdict {
  std::vector<std::string> path;
  bool closes_loop = false;
  // The workspace already has the dependency (a module at or inside the
  // source has an edge to one at or inside the target): the loop is there
  // already, the edge does not create it.
  bool already_exists = false;

  bool operator==(const CycleVerdict&) const = default;
};

}  // namespace velkor::cycles
