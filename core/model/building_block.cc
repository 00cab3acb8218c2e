/*
 * Answers small questions about blocks and references: how many lines a tree holds, how a
 * reference is written as a path, how a source line reads with its white space collapsed, and
 * whether a reference is in a list. The functions keep no state and leave their arguments
 * unchanged, apart from the position that the decoder moves forward.
 */
#include "core/model/building_block.h"

#include <cstdint>
#include <utility>

namespace velkor {

std::uint64_t total_loc(const std::vector<BuildingBlock>& blocks) {
  // Explicit stack: the tree is as deep as the workspace's folders.
  std::uint64_t sum = 0;
  std::vector<const std::vector<BuildingBlock>*> stack = {&blocks};
  while (!stack.empty()) {
    const std::vector<BuildingBlock>* list = stack.back();
    stack.pop_back();
    for (const BuildingBlock& block : *list) {
      // A block's own count stands for its whole subtree, so its children are skipped: a block of
      // 50 with a child of 20 adds 50. A count of 0 also stops the descent.
      if (block.lines_of_code) {
        sum += *block.lines_of_code;
      } else if (!block.children.empty()) {
        // The pointer refers into the caller's tree, which stays unchanged during the walk.
        // Visiting order does not matter for a sum.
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
  // Target app and symbol X give app::X; with module path ui the result is app::ui::X.
  if (reference.module_path) {
    out += *reference.module_path;
    out += "::";
  }
  out += reference.symbol;
  return out;
}

// Decodes one UTF-8 sequence at `i`; invalid bytes decode as themselves so
// they are never mistaken for white space.
static char32_t decode_utf8(std::string_view s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (len == 1 || i + len > s.size()) {
    ++i;
    return c;
  }
  // The mask keeps the payload bits of the lead byte: 5, 4 or 3 bits for length 2, 3 or 4. For E2
  // 80 89 this is 2, then 0x80, then 0x2009.
  char32_t cp = c & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc >> 6) != 0x2) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

// The Unicode White_Space property.
static bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string collapse_whitespace(const SourceLocation& location) {
  const std::string_view text = location.line_text;
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t cp = decode_utf8(text, i);
    if (is_unicode_white_space(cp)) {
      // A space is only noted here and written before the next visible character. Leading white
      // space is dropped because out is still empty, trailing because nothing follows: "  a \t b "
      // becomes "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    // Copies the source bytes, so the decoded character never has to be encoded again.
    out.append(text.substr(start, i - start));
  }
  return out;
}

bool declared_dependency_list_contains(const DependencyReference& reference,
                                       const std::vector<DependencyReference>& list) {
  for (const DependencyReference& other : list) {
    // Comparing the parts keeps references apart that join to the same path: module path b with
    // symbol c, and no module path with symbol b::c.
    if (other.target == reference.target && other.symbol == reference.symbol &&
        other.module_path == reference.module_path) {
      return true;
    }
  }
  return false;
}

}  // namespace velkor
