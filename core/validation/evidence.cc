/*
 * Collects the references that lead from one module endpoint to another and renders them as
 * Markdown. Collection lists the package blocks, maps their dash forms to their names, walks each
 * package's tree and keeps the references whose two ends match, then sorts them and drops adjacent
 * duplicates. One matching function judges both ends, so either endpoint may leave out its package
 * segment. Rendering compares only neighbouring references when it gathers symbols onto one list
 * line, so it relies on the sorted order.
 */
#include "core/validation/evidence.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "model/block_lookup.h"
#include "model/escaping.h"
#include "model/text_split.h"
#include "core/validation/name_sets.h"

#include "core/validation/concat.h"

namespace velkor::validation {

// An empty path gives an empty text, so an empty endpoint shows up as nothing in the report's
// title.
static std::string join_segments(const std::vector<std::string>& path) {
  std::string text;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += "::";
    text += path[i];
  }
  return text;
}

// For the path app::ui::widgets, [app, ui] matches at the start and [ui] after the package is
// skipped, but [widgets] does not, because only the first segment may be left out. An empty
// endpoint matches every path through the first test.
bool endpoint_matches(const std::vector<std::string>& path, const ModulePath& endpoint) {
  const std::size_t n = endpoint.size();
  // The size test has to come first: std::equal reads n segments of the path without checking
  // where it ends.
  if (path.size() >= n && std::equal(endpoint.begin(), endpoint.end(), path.begin())) return true;
  // The endpoint may leave out the package: ui matches app::ui.
  if (path.size() >= 2 && path.size() >= n + 1 && std::equal(endpoint.begin(), endpoint.end(), path.begin() + 1)) {
    return true;
  }
  return false;
}

namespace {

// Collects the references of the blocks below one package, depth first, a
// block before its children. The walk keeps its own stack, since a tree is
// as deep as the workspace's folders.
void collect_block_evidence(const BuildingBlock& package, const ModulePath& from, const ModulePath& to,
                            const std::unordered_map<std::string, std::string>& package_names,
                            std::vector<EvidenceReference>& out) {
  struct Frame {
    const BuildingBlock* block;
    std::size_t next_child;
  };
  // Holds the names from the package down to the top frame's block. It is pushed and popped
  // together with the stack, so it is the module path of the block being visited.
  std::vector<std::string> path{package.name};
  std::vector<Frame> stack{{&package, 0}};
  bool entered = false;  // whether the top frame's references were read
  while (!stack.empty()) {
    // This reference points into the stack, so it must not be used after the push_back below,
    // which may move the frames.
    Frame& frame = stack.back();
    if (!entered) {
      entered = true;
      if (endpoint_matches(path, from)) {
        const std::string from_text = join_segments(path);
        for (const DependencyReference& reference : frame.block->references) {
          // A target written my-pkg finds the package my_pkg and takes the workspace's spelling. A
          // target that names no package keeps its own spelling and can still match.
          const auto found = package_names.find(dash_form(reference.target));
          std::vector<std::string> target{found != package_names.end() ? found->second : reference.target};
          if (reference.module_path) {
            for (std::string_view piece : collect_split_segments(*reference.module_path, "::")) {
              target.emplace_back(piece);
            }
          }
          // The test runs on the resolved path, so the target endpoint has to use the workspace's
          // spelling of a package, not the one in the import.
          if (!endpoint_matches(target, to)) continue;
          out.push_back({from_text, join_segments(target), reference.symbol, reference.location});
        }
      }
    }
    // next_child moves on before the push, so the parent resumes at the following child. After a
    // pop `entered` is still true, which keeps the parent's references from being read a second
    // time.
    if (frame.next_child < frame.block->children.size()) {
      const BuildingBlock& child = frame.block->children[frame.next_child++];
      path.push_back(child.name);
      stack.push_back({&child, 0});
      entered = false;
      continue;
    }
    stack.pop_back();
    path.pop_back();
  }
}

bool evidence_before(const EvidenceReference& a, const EvidenceReference& b) {
  static const std::string kEmpty;
  const std::string& a_file = a.location ? a.location->file : kEmpty;
  const std::string& b_file = b.location ? b.location->file : kEmpty;
  if (a_file != b_file) return a_file < b_file;
  const std::uint64_t a_line = a.location ? a.location->line : 0;
  const std::uint64_t b_line = b.location ? b.location->line : 0;
  if (a_line != b_line) return a_line < b_line;
  if (a.symbol != b.symbol) return a.symbol < b.symbol;
  return a.to < b.to;
}

}  // namespace

DependencyEvidence collect_dependency_evidence(const std::vector<BuildingBlock>& roots, const ModulePath& from,
                                               const ModulePath& to) {
  std::vector<const BuildingBlock*> packages;
  for (const BuildingBlock& root : roots) collect_module_blocks(root, packages);
  const std::unordered_map<std::string, std::string> package_names = names_by_dash_form(packages);

  DependencyEvidence evidence;
  for (const BuildingBlock* package : packages) {
    collect_block_evidence(*package, from, to, package_names, evidence.references);
  }
  // std::unique compares neighbours only, so the sort must run before it. The stable sort also
  // keeps ties in the order of the walk.
  std::stable_sort(evidence.references.begin(), evidence.references.end(), evidence_before);
  evidence.references.erase(std::unique(evidence.references.begin(), evidence.references.end()),
                            evidence.references.end());
  evidence.from = join_segments(from);
  evidence.to = join_segments(to);
  return evidence;
}

// The views point into the strings of `references`, so they are valid only while that vector lives
// unchanged.
std::vector<std::string_view> collect_present_pairs(const std::vector<EvidenceReference>& references) {
  std::vector<std::string_view> files;
  for (const EvidenceReference& reference : references) {
    if (reference.location) files.push_back(reference.location->file);
  }
  return files;
}

// The endpoints, module paths, symbols, file paths and statements are shown
// with their control characters escaped: they come from the workspace and
// the arguments, and must not break the line they stand on.
std::string render_dependency_evidence(const DependencyEvidence& evidence) {
  std::string text = concat({"# Dependency evidence: ", escape_control_characters(evidence.from), " → ",
                             escape_control_characters(evidence.to), "\n"});
  const std::vector<EvidenceReference>& references = evidence.references;
  if (references.empty()) {
    text +=
        "\nNo references found. Either the dependency does not exist, or the endpoints did not match any scanned "
        "module (endpoints are `pkg::module` prefixes; the package segment may be omitted).\n";
    return text;
  }
  const std::vector<std::string_view> files = collect_present_pairs(references);
  // Unlocated references count towards the first number but not the second: two references in a.ts
  // and one without a location read "3 reference(s) from 1 file(s)".
  const std::set<std::string_view> distinct(files.begin(), files.end());
  text += concat({"\n", std::to_string(references.size()), " reference(s) from ", std::to_string(distinct.size()),
                  " file(s).\n\n"});

  // References on one line of one file that lead to the same module share
  // a list line: "- src/a.ts:3 → core::db: `Pool`, `Repo`".
  std::size_t i = 0;
  while (i < references.size()) {
    const EvidenceReference& first = references[i];
    std::size_t end = i + 1;
    // A reference without a location has no line to share, so it forms a group of its own and
    // `end` stays i + 1.
    if (first.location) {
      while (end < references.size() && references[end].location &&
             references[end].location->file == first.location->file &&
             references[end].location->line == first.location->line && references[end].to == first.to) {
        ++end;
      }
    }
    std::string symbols;
    for (std::size_t k = i; k < end; ++k) {
      if (k > i) symbols += ", ";
      symbols += concat({"`", escape_control_characters(references[k].symbol), "`"});
    }
    if (!first.location) {
      text += concat({"- ", escape_control_characters(first.from), " → ", escape_control_characters(first.to), ": ",
                      symbols, "\n"});
    } else {
      text += concat({"- ", escape_control_characters(first.location->file), ":", std::to_string(first.location->line),
                      " → ", escape_control_characters(first.to), ": ", symbols, "\n"});
      // One statement serves the whole group, since its references all stand on the same line of
      // the same file.
      if (!first.location->line_text.empty()) {
        text += concat({"  `", escape_control_characters(collapse_whitespace(*first.location)), "`\n"});
      }
    }
    i = end;
  }
  return text;
}

}  // namespace velkor::validation
