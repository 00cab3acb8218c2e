/*
 * Sums line counts over block trees, spells references as paths, and tidies the recorded source
 * line of a location. The counting functions lean on each other: a block without a count is
 * measured through its children. Nothing here changes its arguments or keeps state.
 */
#include "model/building_block.h"

#include <cstdint>
#include <utility>

#include "model/unicode_text.h"

namespace velkor {

std::uint64_t total_loc(const std::vector<BuildingBlock>& blocks) {
  // Explicit stack: the tree is as deep as the workspace's folders.
  std::uint64_t sum = 0;
  std::vector<const std::vector<BuildingBlock>*> stack = {&blocks};
  while (!stack.empty()) {
    const std::vector<BuildingBlock>* list = stack.back();
    stack.pop_back();
    for (const BuildingBlock& block : *list) {
      // A count of 0 is still a count and stops the descent. A block of 10 with a child of 4 adds
      // 10, not 14.
      if (block.lines_of_code) {
        sum += *block.lines_of_code;
      } else if (!block.children.empty()) {
        stack.push_back(&block.children);
      }
    }
  }
  return sum;
}

std::uint64_t block_lines_of_code(const BuildingBlock& block) {
  return block.lines_of_code ? *block.lines_of_code : total_loc(block.children);
}

std::string qualified_reference_path(const DependencyReference& reference) {
  std::string out = reference.target;
  out += "::";
  if (reference.module_path) {
    out += *reference.module_path;
    out += "::";
  }
  out += reference.symbol;
  return out;
}

std::string collapse_whitespace(const SourceLocation& location) {
  const std::string_view text = location.line_text;
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t cp = decode_utf8_at(text, i);
    if (is_unicode_white_space(cp)) {
      // White space before the first word sets nothing, and a space still pending at the end is
      // not written, so "  a   b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

bool declared_dependency_list_contains(const DependencyReference& reference,
                                       const std::vector<DependencyReference>& list) {
  for (const DependencyReference& other : list) {
    if (other.target == reference.target && other.symbol == reference.symbol &&
        other.module_path == reference.module_path) {
      return true;
    }
  }
  return false;
}

}  // namespace velkor
