#include "scanner/go/go_head.h"

#include "scanner/common/source_lines.h"
#include "scanner/common/text_helpers.h"

namespace velkor::scanner::go {
namespace {

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The line without a trailing `//` comment, trimmed.
std::string_view without_line_comment(std::string_view line) {
  std::size_t comment = line.find("//");
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  return str_trim(line);
}

// Whether a (comment-free, trimmed) line is one import spec: "path" or
// name "path", with one pair of quotes and no escape.
bool is_plain_spec(std::string_view spec) {
  std::size_t open = spec.find('"');
  if (open == std::string_view::npos || spec.back() != '"' || open + 1 >= spec.size() - 1) return false;
  std::string_view path = spec.substr(open + 1, spec.size() - open - 2);
  if (path.find('"') != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
  std::string_view name = str_trim(spec.substr(0, open));
  if (name.empty()) return true;
  if (name.size() == open) return false;  // no space between name and path
  if (name == "." || name == "_") return true;
  for (char c : name) {
    if (!is_name_byte(c)) return false;
  }
  return !(name[0] >= '0' && name[0] <= '9');
}

bool starts_with_word(std::string_view line, std::string_view word) {
  if (!line.starts_with(word)) return false;
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t' ||
         line[word.size()] == '(';
}

bool starts_declaration(std::string_view line) {
  return starts_with_word(line, "func") || starts_with_word(line, "type") || starts_with_word(line, "var") ||
         starts_with_word(line, "const");
}

}  // namespace

std::optional<ImportMap> read_go_head_imports(std::string_view text) {
  SourceLines lines(text);
  bool in_block = false;
  bool seen_package = false;
  std::size_t end = lines.size();
  for (std::size_t row = 0; row < lines.size(); ++row) {
    std::string_view line = lines.trimmed(row);
    if (line.empty() || line.starts_with("//")) continue;
    std::string_view raw = lines.lines()[row];
    // What the grammar and the line reader might read apart: block comments,
    // raw strings, several statements on a line, lines cut as evidence.
    if (raw.size() > kEvidenceTextLimit || raw.find("/*") != std::string_view::npos ||
        raw.find('`') != std::string_view::npos || raw.find(';') != std::string_view::npos) {
      if (!in_block && seen_package && starts_declaration(line)) {
        end = row;
        break;
      }
      return std::nullopt;
    }
    if (in_block) {
      if (line == ")") {
        in_block = false;
      } else if (!is_plain_spec(without_line_comment(line))) {
        return std::nullopt;
      }
      continue;
    }
    if (!seen_package) {
      std::string_view clause = without_line_comment(line);
      if (!starts_with_word(clause, "package") || clause.find('"') != std::string_view::npos) return std::nullopt;
      seen_package = true;
      continue;
    }
    if (line == "import (") {
      in_block = true;
      continue;
    }
    if (line.starts_with("import ")) {
      if (!is_plain_spec(without_line_comment(line.substr(7)))) return std::nullopt;
      continue;
    }
    if (!starts_declaration(line)) return std::nullopt;
    end = row;
    break;
  }
  if (in_block || !seen_package) return std::nullopt;
  // The rest may not hold what either reader would take for an import.
  std::size_t head_bytes = text.size();
  if (end < lines.size()) head_bytes = static_cast<std::size_t>(lines.lines()[end].data() - text.data());
  if (text.substr(head_bytes).find("import") != std::string_view::npos) return std::nullopt;
  return scan_imports_text(text.substr(0, head_bytes));
}

}  // namespace velkor::scanner::go
