#include "scanner/python/line_reader.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_set>
#include <vector>

namespace velkor::scanner::python {
namespace {

enum class TokenKind { kName, kString, kOther, kEnd };

struct Token {
  TokenKind kind = TokenKind::kOther;
  std::string_view text;  // the whole token; for a string its prefix and quotes too
};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_name_start(unsigned char c) {
  const unsigned char lower = c | 0x20;
  return c == '_' || (lower >= 'a' && lower <= 'z') || c >= 0x80;
}
bool is_name_char(unsigned char c) { return is_name_start(c) || is_digit(c); }

// r, b, u, f, t and their pairs (rb, Rb, fr, ...): a name directly before a
// quote that opens a string.
bool is_string_prefix(std::string_view name) {
  if (name.empty() || name.size() > 2) return false;
  for (char c : name) {
    if (std::string_view("rRbBuUfFtT").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The tokens of a text, ends of logical lines included. A line ends at a
// line break outside brackets that no backslash continues; strings and
// comments are whole tokens of their own (comments are dropped, and a
// comment that is the first thing on its line is noted for blanking).
class Tokenizer {
 public:
  // Without `keep_tokens` only the comment lines are kept.
  Tokenizer(std::string_view source, bool keep_tokens) : source_(source), keep_tokens_(keep_tokens) {}

  std::vector<Token> tokens;
  std::vector<std::pair<std::size_t, std::size_t>> comment_lines;  // [begin, end) of each

  void run() {
    bool line_has_code = false;  // since the last physical line break
    while (at_ < source_.size()) {
      const unsigned char c = static_cast<unsigned char>(source_[at_]);
      if (c == '\n') {
        ++at_;
        line_has_code = false;
        if (depth_ == 0) end_line();
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        ++at_;
      } else if (c == '#') {
        const std::size_t begin = at_;
        while (at_ < source_.size() && source_[at_] != '\n' && source_[at_] != '\r') ++at_;
        if (!line_has_code) comment_lines.emplace_back(begin, at_);
      } else if (c == '\\' && continues_line()) {
        // The line goes on; what follows the break is code of this line.
        line_has_code = true;
      } else if (c == '"' || c == '\'') {
        line_has_code = true;
        string(at_, 0);
      } else if (is_name_start(c)) {
        line_has_code = true;
        const std::size_t begin = at_;
        while (at_ < source_.size() && is_name_char(static_cast<unsigned char>(source_[at_]))) ++at_;
        std::string_view name = source_.substr(begin, at_ - begin);
        if (at_ < source_.size() && (source_[at_] == '"' || source_[at_] == '\'') && is_string_prefix(name)) {
          string(begin, name.size());
        } else {
          push(TokenKind::kName, name);
        }
      } else if (is_digit(c)) {
        line_has_code = true;
        const std::size_t begin = at_;
        while (at_ < source_.size() && (is_name_char(static_cast<unsigned char>(source_[at_])) || source_[at_] == '.')) {
          ++at_;
        }
        push(TokenKind::kOther, source_.substr(begin, at_ - begin));
      } else {
        line_has_code = true;
        if (c == '(' || c == '[' || c == '{') ++depth_;
        if ((c == ')' || c == ']' || c == '}') && depth_ > 0) --depth_;
        push(TokenKind::kOther, source_.substr(at_, 1));
        ++at_;
      }
    }
    end_line();
  }

 private:
  void end_line() {
    if (!tokens.empty() && tokens.back().kind != TokenKind::kEnd) push(TokenKind::kEnd, {});
  }

  // A backslash before a line break (or the end of the text) joins the
  // lines; both are passed over.
  bool continues_line() {
    std::size_t next = at_ + 1;
    if (next < source_.size() && source_[next] == '\r') ++next;
    if (next < source_.size() && source_[next] != '\n') return false;
    at_ = std::min(next + 1, source_.size());
    return true;
  }

  // A string literal from its prefix at `begin` to its closing quote. A
  // backslash always takes the next character with it (in raw strings too:
  // r"\"" is one string). A one-quote string that meets a line break ends
  // there, as the grammar recovers.
  void string(std::size_t begin, std::size_t prefix) {
    const char quote = source_[begin + prefix];
    std::size_t i = begin + prefix + 1;
    const char triple_quote[] = {quote, quote, quote};
    const std::string_view three(triple_quote, 3);
    const bool triple = source_.substr(begin + prefix, 3) == three;
    if (triple) i = begin + prefix + 3;
    while (i < source_.size()) {
      const char c = source_[i];
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (triple) {
        if (c == quote && source_.substr(i, 3) == three) {
          i += 3;
          break;
        }
      } else if (c == quote) {
        ++i;
        break;
      } else if (c == '\n') {
        break;
      }
      ++i;
    }
    at_ = std::min(i, source_.size());
    push(TokenKind::kString, source_.substr(begin, at_ - begin));
  }

  void push(TokenKind kind, std::string_view text) {
    if (keep_tokens_) tokens.push_back(Token{kind, text});
  }

  std::string_view source_;
  bool keep_tokens_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

bool is(const Token& token, std::string_view text) { return token.kind != TokenKind::kString && token.text == text; }

// The statement keywords after whose colon a simple statement may follow on
// the same line.
bool is_compound_keyword(std::string_view word) {
  static const std::unordered_set<std::string_view> kWords = {"if",   "elif", "else",  "try",   "except", "finally",
                                                             "while", "for", "with",  "def",   "class",  "async"};
  return kWords.contains(word);
}

// Reads the statements of one logical line's tokens [at, end).
class StatementReader {
 public:
  StatementReader(const std::vector<Token>& tokens, PythonImports& out, std::unordered_set<std::string>& aliases)
      : tokens_(tokens), out_(out), aliases_(aliases) {}

  void line(std::size_t at, std::size_t end) {
    // Simple statements split at semicolons outside brackets.
    int depth = 0;
    std::size_t start = at;
    for (std::size_t i = at; i <= end; ++i) {
      if (i < end) {
        if (is(tokens_[i], "(") || is(tokens_[i], "[") || is(tokens_[i], "{")) ++depth;
        if ((is(tokens_[i], ")") || is(tokens_[i], "]") || is(tokens_[i], "}")) && depth > 0) --depth;
        if (!(depth == 0 && is(tokens_[i], ";"))) continue;
      }
      statement(start, i);
      start = i + 1;
    }
  }

 private:
  void statement(std::size_t at, std::size_t end) {
    if (at >= end || tokens_[at].kind != TokenKind::kName) return;
    // `try: import x`: the statement after the header's colon.
    if (is_compound_keyword(tokens_[at].text)) {
      int depth = 0;
      for (std::size_t i = at + 1; i < end; ++i) {
        if (is(tokens_[i], "(") || is(tokens_[i], "[") || is(tokens_[i], "{")) ++depth;
        if ((is(tokens_[i], ")") || is(tokens_[i], "]") || is(tokens_[i], "}")) && depth > 0) --depth;
        if (depth == 0 && is(tokens_[i], ":")) {
          if (i + 1 < end && tokens_[i + 1].kind == TokenKind::kName && !is_compound_keyword(tokens_[i + 1].text)) {
            statement(i + 1, end);
          }
          return;
        }
      }
      return;
    }
    // `lazy import x`, `lazy from x import y`: the soft keyword of a lazy
    // import changes when, not what, it imports.
    if (is(tokens_[at], "lazy") && at + 1 < end && (is(tokens_[at + 1], "import") || is(tokens_[at + 1], "from"))) {
      ++at;
    }
    if (is(tokens_[at], "import")) import_statement(at + 1, end);
    if (is(tokens_[at], "from")) from_statement(at + 1, end);
  }

  // a.b.c from `at`; `at` moves past it. Empty when no name starts there.
  std::string dotted(std::size_t& at, std::size_t end) const {
    std::string out;
    // `import` is a keyword: in `from . import a` it ends the module.
    while (at < end && tokens_[at].kind == TokenKind::kName && tokens_[at].text != "import") {
      out += tokens_[at].text;
      ++at;
      if (at + 1 < end && is(tokens_[at], ".") && tokens_[at + 1].kind == TokenKind::kName) {
        out += '.';
        ++at;
        continue;
      }
      break;
    }
    return out;
  }

  // import a.b as ab, c
  void import_statement(std::size_t at, std::size_t end) {
    while (at < end) {
      std::string name = dotted(at, end);
      if (name.empty()) return;
      out_.statements.push_back(PythonImport{std::move(name), 0, {}});
      if (at + 1 < end && is(tokens_[at], "as")) at += 2;
      if (at >= end || !is(tokens_[at], ",")) return;
      ++at;
    }
  }

  // from <dots><module> import <names>
  void from_statement(std::size_t at, std::size_t end) {
    PythonImport import;
    while (at < end && is(tokens_[at], ".")) {
      ++import.level;
      ++at;
    }
    import.module = dotted(at, end);
    if (import.level == 0 && import.module.empty()) return;
    if (at >= end || !is(tokens_[at], "import")) return;
    ++at;
    if (at < end && is(tokens_[at], "(")) ++at;

    if (import.level == 0 && import.module == "__future__") {
      out_.statements.push_back(std::move(import));
      return;
    }
    while (at < end) {
      if (is(tokens_[at], "*")) {
        import.names.emplace_back("*");
        break;
      }
      std::string name = dotted(at, end);
      if (name.empty()) break;
      std::string_view alias = name;
      if (at + 1 < end && is(tokens_[at], "as") && tokens_[at + 1].kind == TokenKind::kName) {
        alias = tokens_[at + 1].text;
        at += 2;
      }
      // import_module under a local name, from the absolute form only.
      if (import.level == 0 && import.module == "importlib" && name == "import_module") {
        aliases_.emplace(alias);
      }
      import.names.push_back(std::move(name));
      if (at >= end || !is(tokens_[at], ",")) break;
      ++at;
    }
    out_.statements.push_back(std::move(import));
  }

  const std::vector<Token>& tokens_;
  PythonImports& out_;
  std::unordered_set<std::string>& aliases_;
};

// The text of a plain string literal, as the grammar joins its content;
// nothing for a formatted one with a replacement field.
std::optional<std::string> literal_text(std::string_view token) {
  std::size_t prefix = 0;
  while (prefix < token.size() && token[prefix] != '"' && token[prefix] != '\'') ++prefix;
  const bool formatted = token.substr(0, prefix).find_first_of("fFtT") != std::string_view::npos;
  std::string_view body = token.substr(prefix);
  const bool triple = body.size() >= 6 && body[1] == body[0] && body[2] == body[0];
  const std::size_t quotes = triple ? 3 : 1;
  if (body.size() < 2 * quotes) return std::nullopt;
  body = body.substr(quotes, body.size() - 2 * quotes);
  if (formatted) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i] != '{') continue;
      if (i + 1 < body.size() && body[i + 1] == '{') {
        ++i;
        continue;
      }
      return std::nullopt;
    }
  }
  return std::string(body);
}

}  // namespace

PythonImports read_python_imports_by_lines(std::string_view source) {
  Tokenizer tokenizer(source, true);
  tokenizer.run();
  const std::vector<Token>& tokens = tokenizer.tokens;

  PythonImports out;
  std::unordered_set<std::string> aliases;
  StatementReader reader(tokens, out, aliases);
  std::size_t start = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::kEnd) continue;
    reader.line(start, i);
    start = i + 1;
  }

  // Calls of import_module under its own name or a local one, whose first
  // argument is a string literal standing alone.
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    std::size_t open = 0;
    if (i + 4 < tokens.size() && is(tokens[i], "importlib") && is(tokens[i + 1], ".") &&
        is(tokens[i + 2], "import_module") && is(tokens[i + 3], "(") && (i == 0 || !is(tokens[i - 1], "."))) {
      open = i + 3;
    } else if (tokens[i].kind == TokenKind::kName && aliases.contains(std::string(tokens[i].text)) &&
               is(tokens[i + 1], "(") && (i == 0 || !is(tokens[i - 1], "."))) {
      open = i + 1;
    } else {
      continue;
    }
    const Token& argument = tokens[open + 1];
    if (argument.kind != TokenKind::kString) continue;
    if (open + 2 >= tokens.size() || !(is(tokens[open + 2], ",") || is(tokens[open + 2], ")"))) continue;
    std::optional<std::string> text = literal_text(argument.text);
    if (text && !text->empty() && text->front() != '.') out.dynamic.push_back(std::move(*text));
  }
  return out;
}

std::string blank_python_comment_lines(std::string_view source) {
  Tokenizer tokenizer(source, false);
  tokenizer.run();
  if (tokenizer.comment_lines.empty()) return std::string(source);
  std::string out(source);
  for (const auto& [begin, end] : tokenizer.comment_lines) out.replace(begin, end - begin, end - begin, ' ');
  return out;
}

}  // namespace velkor::scanner::python
