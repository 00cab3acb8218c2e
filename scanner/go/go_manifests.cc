#include "scanner/go/go_manifests.h"

#include "scanner/common/scanner_steps.h"
#include "scanner/common/text_helpers.h"

namespace velkor::scanner::go {
namespace {

// One line of a go.work or go.mod: "\r" dropped, the comment cut, trimmed.
// Cutting first means a comment can neither open nor end a block, nor hide
// a directive that stands before it.
std::string_view directive_text(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::size_t comment = line.find("//");
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  return str_trim(line);
}

template <typename Visit>
void for_each_directive(std::string_view text, const Visit& visit) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = directive_text(text.substr(start, end - start));
    if (!line.empty()) visit(line);
    start = end + 1;
  }
}

// The first white-space-separated token of an entry.
std::string_view first_token(std::string_view entry) {
  std::size_t end = 0;
  while (end < entry.size() && entry[end] != ' ' && entry[end] != '\t') ++end;
  return entry.substr(0, end);
}

void add_entry(std::string_view entry, std::vector<std::string>& uses) {
  if (!entry.empty()) uses.push_back(strip_leading_dot_slash(std::string(entry)));
}

}  // namespace

std::string_view last_slash_segment(std::string_view text) {
  std::size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

std::vector<std::string> read_go_work_uses(std::string_view text) {
  std::vector<std::string> uses;
  bool in_block = false;
  for_each_directive(text, [&](std::string_view line) {
    if (line.starts_with("use (")) {
      // "use (" alone opens the block; "use (./a)" is the whole block on
      // one line. "use ( ./a" goes on over no further lines: go refuses it,
      // and we take ./a and open nothing.
      in_block = true;
      std::string_view rest = line;
      while (rest.starts_with("use")) rest = str_trim(rest.substr(3));
      rest = str_trim(str_trim_end_matches(str_trim_start_matches_char(rest, '('), ")"));
      if (!rest.empty() && rest != "(") {
        in_block = false;
        add_entry(rest, uses);
      }
      return;
    }
    if (in_block) {
      if (line == ")") {
        in_block = false;
      } else {
        add_entry(line, uses);
      }
      return;
    }
    if (line.starts_with("use ")) add_entry(str_trim(line.substr(3)), uses);
  });
  return uses;
}

GoModFile read_go_mod(std::string_view text) {
  GoModFile file;
  std::set<std::string> taken;
  bool in_block = false;
  for_each_directive(text, [&](std::string_view line) {
    if (line.size() == 1) {
      if (!in_block) return;
      if (line == ")") {
        in_block = false;
      } else {
        add_require_name(line, taken, file.require_names);
      }
      return;
    }
    if (line.starts_with("module ")) {
      file.module_path = std::string(str_trim(line.substr(6)));
      return;
    }
    if (line == "require (") {
      in_block = true;
      return;
    }
    if (in_block) {
      std::string_view token = first_token(line);
      if (!token.empty()) add_require_name(token, taken, file.require_names);
      return;
    }
    if (line.starts_with("require ") && line.size() > 8 && line[8] != '(') {
      std::string_view token = first_token(str_trim(line.substr(7)));
      if (!token.empty()) add_require_name(token, taken, file.require_names);
    }
  });
  return file;
}

std::string go_mod_module_path(std::string_view text) {
  std::string path;
  bool found = false;
  for_each_directive(text, [&](std::string_view line) {
    if (!found && line.starts_with("module ")) {
      path = std::string(str_trim(line.substr(6)));
      found = true;
    }
  });
  return path;
}

void add_require_name(std::string_view token, std::set<std::string>& taken, std::vector<std::string>& names) {
  std::string name(last_slash_segment(token));
  if (taken.insert(name).second) names.push_back(std::move(name));
}

}  // namespace velkor::scanner::go
