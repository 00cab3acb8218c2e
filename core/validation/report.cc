/*
 * Renders the Markdown reports on dependency rules and circular dependencies. The public report
 * functions write a heading and hand the text to two shared sections, which append to it; the edge
 * evidence is a separate appendix. Snarvels are numbered by their position in the list, and finer
 * views refer back to those numbers, so the sections and the appendix need the same list in the
 * same order. The list of fixes runs parallel to the snarvels.
 */
#include "core/validation/report.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "model/escaping.h"

namespace velkor::validation {

using cycles::CircularDependency;

// A snarvel report prints this many symbol moves per snarvel, then "and N more".
static constexpr std::size_t kPrintedMoves = 10;

// The pieces may view temporaries such as the result of number(), which live until the call ends.
// They must not view `text` itself, whose buffer can move while it grows.
static void put(std::string& text, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) text += piece;
}

// The names, module paths, file paths and statements in these reports come
// from the workspace; each is shown with its control characters escaped
// (escape_control_characters), so none can break the line it stands on.

// The items joined, each shown escaped.
static std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += escape_control_characters(items[i]);
  }
  return out;
}

static std::string number(std::uint64_t value) { return std::to_string(value); }

// Joins what is known: package app, module ui and symbol Pool give app::ui::Pool, and without a
// package the label starts with "::". The file is used only when none of the three is there, and
// "<unknown>" when the file is missing too.
std::string describe_violation_endpoint(const ViolationLocation& location) {
  std::string label;
  // Kept apart from the label because a package that is present but empty still counts as a part,
  // though it adds no text.
  bool has_part = false;
  if (location.package) {
    label += *location.package;
    has_part = true;
  }
  if (location.module && !location.module->empty()) {
    put(label, {"::", *location.module});
    has_part = true;
  }
  if (location.symbol && !location.symbol->empty()) {
    put(label, {"::", *location.symbol});
    has_part = true;
  }
  if (has_part) return escape_control_characters(label);
  if (location.file) return escape_control_characters(*location.file);
  return "<unknown>";
}

void render_rules_section(std::string& text, const RuleCheckResult& check) {
  // The number of checked references is read only in this branch; with violations present it does
  // not appear in the text.
  if (check.violations.empty()) {
    put(text, {"All ", number(check.checked_references), " cross-package dependencies are allowed by the rules.\n"});
    return;
  }
  // Groups keep the order of their first violations.
  std::vector<TextPair> edges;
  // The vector remembers the order in which pairs first appear and the map counts them. The map
  // alone would list the edges by name.
  std::map<TextPair, std::uint64_t> counts;
  for (const RuleViolation& violation : check.violations) {
    TextPair pair{violation.from.package.value_or("<unknown>"), violation.to.package.value_or("<unknown>")};
    // The pair is passed as an lvalue, so the map copies it and it can still be moved into `edges`
    // afterwards.
    auto [slot, inserted] = counts.try_emplace(pair, 0);
    if (inserted) edges.push_back(std::move(pair));
    ++slot->second;
  }
  const std::vector<CountedEdge> groups = collect_violation_counts(std::move(edges), counts);
  put(text, {"Found ", number(check.violations.size()), " rule violations across ", number(groups.size()),
             " disallowed ", groups.size() == 1 ? "edge" : "edges", ".\n"});
  text += "\n### Disallowed edges\n";
  for (const CountedEdge& group : groups) {
    put(text, {"- ", escape_control_characters(group.from), " → ", escape_control_characters(group.to), " (",
               number(group.count), " ", group.count == 1 ? "violation" : "violations", ")\n"});
  }
  text += "\n### Violations\n";
  // Violations are listed singly in the order given, not gathered by edge as above.
  for (const RuleViolation& violation : check.violations) {
    put(text, {"- ", describe_violation_endpoint(violation.from), " → ", describe_violation_endpoint(violation.to),
               "\n"});
    if (violation.location) {
      put(text,
          {"  - ", escape_control_characters(violation.location->file), ":", number(violation.location->line), "\n"});
    }
  }
}

// 1234567 -> "1,234,567".
static std::string group_thousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // With seven digits, commas go before positions 1 and 4, where 6 and 3 digits remain. The test
    // i > 0 keeps a six-digit number from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Level 0, 300 lines inside and 20,000 in total give a share of 1.5, which is rounded down: "top
// level · 300 lines, 1% of the code". Without lines inside, only the level is returned.
std::string describe_nesting_depth(const cycles::SnarvelPriority& priority) {
  const char* level = priority.level == 0 ? "top level" : priority.level == 1 ? "one level down" : "deeper inside";
  if (priority.lines_inside == 0) return level;
  std::uint64_t share = 0;
  // A total of zero skips the division; the share stays 0 and reads "<1%".
  if (priority.lines_total != 0) {
    const double percent =
        std::floor(static_cast<double>(priority.lines_inside) / static_cast<double>(priority.lines_total) * 100.0);
    // Saturating: a share above the largest number reads as that number.
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so the limit is tested
    // before the cast.
    share = percent >= kLimit ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(percent);
  }
  const std::string share_text = share == 0 ? "<1" : number(share);
  std::string out;
  put(out, {level, " · ", group_thousands(priority.lines_inside), " lines, ", share_text, "% of the code"});
  return out;
}

// For the package app, app::ui becomes ui, while apple::ui stays whole because "::" must follow
// the name. The path app itself stays as it is, so the result is not empty for it.
std::string strip_package_prefix(const CircularDependency& snarvel, std::string_view path) {
  if (snarvel.package) {
    const std::string& package = *snarvel.package;
    if (path.starts_with(package) && path.substr(package.size()).starts_with("::")) {
      return std::string(path.substr(package.size() + 2));
    }
  }
  return std::string(path);
}

// " (within `app`, finer view of snarvel 1)" and the like.
static std::string scope_text(const CircularDependency& snarvel, const std::vector<std::size_t>& finer_of) {
  std::string tag;
  // Positions start at 0 and printed numbers at 1. If several coarser views are given, only the
  // last one in the list is named.
  if (!finer_of.empty()) tag = ", finer view of snarvel " + number(finer_of.back() + 1);
  std::string out;
  if (snarvel.package) {
    put(out, {" (within `", escape_control_characters(*snarvel.package), "`", tag, ")"});
  } else {
    put(out, {" (cross-package", tag, ")"});
  }
  return out;
}

using FileLine = std::pair<std::string_view, std::uint64_t>;
using SymbolPairSet = std::set<std::pair<std::string, std::string>>;  // (module, symbol)

// Nothing is written without cuts. With `evidence` each cut lists its statements; otherwise a hint
// names the command that shows them.
static void render_cuts(std::string& text, const CircularDependency& snarvel,
                        const std::vector<cycles::CutSuggestion>& cuts, bool evidence) {
  if (cuts.empty()) return;
  // Counts the loops that were enumerated. When the enumeration was cut short this is not the full
  // number, which the note in the heading below points out.
  const std::string loop_count = number(snarvel.loops.size());
  put(text, {"  - suggested cuts to dissolve the snarvel (", loop_count, " loops",
             snarvel.loops_truncated ? " (loops broken counted over the first enumerated loops only)" : "", "):\n"});
  for (const cycles::CutSuggestion& cut : cuts) {
    std::string references =
        cut.reference_count == 1 ? std::string("1 reference") : number(cut.reference_count) + " references";
    if (cut.breaks_rule) references += ", breaks a dependency rule";
    put(text, {"    - cut ", escape_control_characters(cut.from), " → ", escape_control_characters(cut.to),
               " — breaks ", number(cut.loops_broken), " of ", loop_count, " loops, ", references});
    if (!evidence) {
      text += " (run check-circles for the exact statements)\n";
      continue;
    }
    text += "\n";
    // The set belongs to one cut, so a line that serves two cuts is printed under both.
    std::set<FileLine> printed;
    for (const SourceLocation& location : cut.references) {
      // emplace tests and records in one step. For several references on one line, the first
      // supplies the statement shown.
      if (!printed.emplace(location.file, location.line).second) continue;
      const std::string statement = escape_control_characters(collapse_whitespace(location));
      put(text, {"      - ", escape_control_characters(location.file), ":", number(location.line)});
      if (!statement.empty()) put(text, {" `", statement, "`"});
      text += "\n";
    }
  }
}

// Prints the moves not suggested for a coarser view already, and returns
// the (module, symbol) pairs of the ones printed.
static SymbolPairSet render_symbol_moves(std::string& text, const CircularDependency& snarvel,
                                         const std::vector<cycles::SymbolMove>& ranked, const SymbolPairSet& already) {
  // Filtering happens before the limit, so moves already suggested take none of the ten places.
  // The pointers refer to `ranked`, which is not changed here.
  std::vector<const cycles::SymbolMove*> moves;
  for (const cycles::SymbolMove& move : ranked) {
    if (!already.contains({move.module, move.symbol})) moves.push_back(&move);
  }
  if (moves.empty()) return {};
  text += "  - symbols to move into a module below their importers (the new home must not import back into the "
          "snarvel):\n";
  const std::string loop_count = number(snarvel.loops.size());
  SymbolPairSet printed;
  for (std::size_t i = 0; i < moves.size() && i < kPrintedMoves; ++i) {
    const cycles::SymbolMove& move = *moves[i];
    put(text, {"    - `", escape_control_characters(move.symbol), "` from ", escape_control_characters(move.module),
               ", imported by ", join(move.importers, ", ")});
    // A move that breaks no loop by itself is still listed, just without the loop count.
    if (move.loops_broken >= 1) put(text, {" — breaks ", number(move.loops_broken), " of ", loop_count, " loops"});
    text += "\n";
    printed.emplace(move.module, move.symbol);
  }
  // Counted after filtering: 13 remaining moves print ten and "and 3 more". Those three are not in
  // the returned set, so a finer view may still suggest them.
  if (moves.size() > kPrintedMoves) put(text, {"    - and ", number(moves.size() - kPrintedMoves), " more\n"});
  return printed;
}

// fixes[i] belongs to snarvels[i] and is read without a bounds check, so `fixes` must be at least
// as long as `snarvels`. The list is printed in the order given; nothing is sorted here.
void render_snarvel_section(std::string& text, const std::vector<CircularDependency>& snarvels,
                            const std::vector<cycles::SnarvelFixes>& fixes, bool evidence) {
  if (snarvels.empty()) {
    text += "No circular dependencies found.\n";
    return;
  }
  put(text, {"Found ", number(snarvels.size()), " circular ", snarvels.size() == 1 ? "dependency" : "dependencies",
             ".\n"});
  if (std::any_of(snarvels.begin(), snarvels.end(), [](const CircularDependency& s) { return s.priority; })) {
    text += "Listed most urgent first (priority: High, Medium, Low): start with the first one.\n";
  }
  // finer[i] holds the positions of the snarvels that snarvel i shows in more detail, and is empty
  // when it is no finer view.
  const std::vector<std::vector<std::size_t>> finer = collect_refined_snarvel_positions(snarvels, 0, snarvels);
  if (std::any_of(finer.begin(), finer.end(), [](const auto& positions) { return !positions.empty(); })) {
    text += "Numbered in the order listed. A finer view shows an earlier snarvel one level deeper; symbols already "
            "suggested there are left out.\n";
  }
  text += "\n";

  // Filled as the loop advances, so an entry is useful only to snarvels that come later in the
  // list.
  std::vector<SymbolPairSet> suggested(snarvels.size());
  for (std::size_t i = 0; i < snarvels.size(); ++i) {
    const CircularDependency& snarvel = snarvels[i];
    const std::string scope = scope_text(snarvel, finer[i]);
    const std::vector<std::string>& loop = snarvel.representative_loop;
    // With two members the loop already names both, so one line is enough. From three on, the
    // members and one loop through them are shown separately.
    if (snarvel.members.size() >= 3) {
      put(text, {"- Snarvel of ", number(snarvel.members.size()), " modules", scope, ": ", join(snarvel.members, ", "),
                 "\n"});
      put(text, {"  - representative loop: ", join(loop, " → "), "\n"});
    } else {
      put(text, {"- ", join(loop, " → "), scope, "\n"});
    }
    if (snarvel.priority) {
      put(text, {"  - priority: ", cycles::priority_name(snarvel.priority->band), " (",
                 describe_nesting_depth(*snarvel.priority), ")\n"});
    }
    for (const cycles::EdgePair& edge : snarvel.rule_breaking_edges) {
      put(text, {"  - breaks a dependency rule: ", escape_control_characters(edge.first), " → ",
                 escape_control_characters(edge.second), " (your rules don't allow it, so cut it first)\n"});
    }
    // Shared by all edges of this snarvel: a line that imports from two members is listed once.
    std::set<FileLine> printed;
    for (const cycles::DeepCycleEdge& edge : snarvel.deep_edges) {
      for (const SourceLocation& location : edge.references) {
        if (printed.emplace(location.file, location.line).second) {
          put(text, {"  - ", escape_control_characters(location.file), ":", number(location.line), "\n"});
        }
      }
    }
    if (snarvel.members.size() >= 3) render_cuts(text, snarvel, fixes[i].cuts, evidence);

    SymbolPairSet already;
    // Gathers what the coarser views printed. Their sets are complete by now only because they
    // stand earlier in the list.
    for (std::size_t j : finer[i]) already.insert(suggested[j].begin(), suggested[j].end());
    // Only the pairs printed here are stored, not those in `already`. A view two levels down
    // therefore skips the first level's moves only if its own positions include that level.
    suggested[i] = render_symbol_moves(text, snarvel, fixes[i].symbol_moves, already);
  }
}

std::string render_rule_validation_report(const RuleCheckResult& check) {
  std::string text = "# Rule Validation\n\n";
  render_rules_section(text, check);
  return text;
}

std::string render_validation_report(const RuleCheckResult& check, const std::vector<CircularDependency>& snarvels,
                                     const std::vector<cycles::SnarvelFixes>& fixes) {
  std::string text = "# Validation\n\n## Rules\n\n";
  render_rules_section(text, check);
  text += "\n## Circular dependencies\n\n";
  // Passing false replaces the statements under each suggested cut with the hint to run
  // check-circles.
  render_snarvel_section(text, snarvels, fixes, false);
  return text;
}

std::string render_circular_dependencies_report(const std::vector<CircularDependency>& snarvels,
                                                const std::vector<cycles::SnarvelFixes>& fixes) {
  std::string text = "# Circular Dependencies\n\n";
  render_snarvel_section(text, snarvels, fixes, true);
  return text;
}

// A section without new issues is left out along with its heading, so two empty lists leave just
// the title.
std::string render_new_issues_since(const std::vector<RuleViolation>& new_violations,
                                    const std::vector<CircularDependency>& new_snarvels,
                                    const std::vector<cycles::SnarvelFixes>& new_snarvel_fixes, std::string_view since) {
  std::string text;
  put(text, {"# New architecture issues since `", escape_control_characters(since), "`\n"});
  if (!new_violations.empty()) {
    text += "\n## Rules\n\n";
    // Only the violations are set. The list is not empty here, so the section does not read the
    // count of checked references.
    RuleCheckResult check;
    check.violations = new_violations;
    render_rules_section(text, check);
  }
  if (!new_snarvels.empty()) {
    text += "\n## Circular dependencies\n\n";
    render_snarvel_section(text, new_snarvels, new_snarvel_fixes, false);
  }
  return text;
}

std::string render_new_issues_since(const ValidationDiff& diff,
                                    const std::vector<cycles::SnarvelFixes>& new_snarvel_fixes,
                                    std::string_view since) {
  // The fixes must follow the order of diff.new_snarvels, as they are matched by position.
  return render_new_issues_since(diff.new_violations, diff.new_snarvels, new_snarvel_fixes, since);
}

// The first member, in member order, that `path` equals or lies below; the
// path itself when there is none.
static std::string_view lift_to_first_member(const CircularDependency& snarvel, std::string_view path) {
  // If a path lies in two members, the earlier one wins. The returned view points into the snarvel
  // or into the caller's path and owns nothing.
  for (const std::string& member : snarvel.members) {
    if (lies_in_member(path, member)) return member;
  }
  return path;
}

std::string render_snarvel_edge_evidence(const std::vector<CircularDependency>& snarvels) {
  if (snarvels.empty()) return {};
  std::string text = "\n## Edges inside each snarvel\n\nNumbered in the order listed above.\n";
  // Repeats the call made for the snarvel section, so the same list yields the same numbers and
  // the same finer views in both places.
  const std::vector<std::vector<std::size_t>> finer = collect_refined_snarvel_positions(snarvels, 0, snarvels);
  for (std::size_t i = 0; i < snarvels.size(); ++i) {
    const CircularDependency& snarvel = snarvels[i];
    std::set<std::pair<std::string_view, std::string_view>> known;
    for (std::size_t j : finer[i]) {
      for (const cycles::DeepCycleEdge& edge : snarvels[j].deep_edges) known.emplace(edge.from, edge.to);
    }
    // The ordered map fixes the order of the groups: from, then to.
    std::map<std::pair<std::string, std::string>, std::vector<const SourceLocation*>> groups;
    for (const cycles::DeepCycleEdge& edge : snarvel.deep_edges) {
      // Compares the paths as recorded, before they are lifted to members. A new deep edge is
      // therefore kept even if its lifted pair equals that of an edge already shown.
      if (known.contains({edge.from, edge.to})) continue;
      // Lifting merges edges: with members app::ui and app::core in package app, app::ui::a →
      // app::core::x and app::ui::b → app::core::y both land in the group ui → core. The lift
      // comes first because members are compared with full paths.
      auto& references = groups[{strip_package_prefix(snarvel, lift_to_first_member(snarvel, edge.from)),
                                 strip_package_prefix(snarvel, lift_to_first_member(snarvel, edge.to))}];
      // The pointers lead into the snarvel's own edges, which stay unchanged while the groups are
      // in use.
      for (const SourceLocation& location : edge.references) references.push_back(&location);
    }
    std::size_t reference_total = 0;
    for (auto& [pair, references] : groups) {
      // Sorting comes before the removal of repeats, which compares neighbours only. Being stable,
      // it keeps equal locations in the order they were gathered.
      std::stable_sort(references.begin(), references.end(),
                       [](const SourceLocation* a, const SourceLocation* b) { return location_order_less(*a, *b); });
      // Each file and line once; the first gathered keeps its statement.
      auto same_place = [](const SourceLocation* a, const SourceLocation* b) {
        return a->file == b->file && a->line == b->line;
      };
      references.erase(std::unique(references.begin(), references.end(), same_place), references.end());
      // Added up after repeats are gone, so the total agrees with the lines printed. This needs a
      // pass of its own because the heading with the total comes before the groups.
      reference_total += references.size();
    }
    const std::string scope =
        snarvel.package ? "within `" + escape_control_characters(*snarvel.package) + "`" : std::string("cross-package");
    // A finer view says "more edges", since those of its coarser views were left out. It keeps its
    // heading even when no edge remains, and then shows 0.
    if (finer[i].empty()) {
      put(text, {"\n### Snarvel ", number(i + 1), " (", scope, "): ", number(groups.size()), " edges, ",
                 number(reference_total), " references\n"});
    } else {
      put(text, {"\n### Snarvel ", number(i + 1), " (", scope, ", finer view of snarvel ", number(finer[i].back() + 1),
                 "): ", number(groups.size()), " more edges, ", number(reference_total), " references\n"});
    }
    for (const auto& [pair, references] : groups) {
      put(text, {"- ", escape_control_characters(pair.first), " → ", escape_control_characters(pair.second), "\n"});
      for (const SourceLocation* location : references) {
        const std::string statement = escape_control_characters(collapse_whitespace(*location));
        put(text, {"  - ", escape_control_characters(location->file), ":", number(location->line)});
        if (!statement.empty()) put(text, {" `", statement, "`"});
        text += "\n";
      }
    }
  }
  return text;
}

}  // namespace velkor::validation
