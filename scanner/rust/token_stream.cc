#include "scanner/rust/token_stream.h"

#include <string>

namespace velkor::scanner::rust {
namespace {

bool is_ident_start(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool is_ident_continue(unsigned char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

constexpr std::string_view kPunctuation = "=<>!~+-*/%^&|@.,;:#$?";

// One pass over the text; delimiters are matched on a stack of the closing
// marks still expected, so a stray or unbalanced one fails the whole lex.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::optional<std::vector<Token>> run() {
    std::vector<char> open;  // the closing marks still expected
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (is_space(c)) {
        ++pos_;
      } else if (starts_with("//")) {
        std::size_t end = text_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end;
      } else if (starts_with("/*")) {
        if (!skip_block_comment()) return std::nullopt;
      } else if (c == '(' || c == '[' || c == '{') {
        open.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
        push(Token::Kind::kOpen, 1);
      } else if (c == ')' || c == ']' || c == '}') {
        if (open.empty() || open.back() != static_cast<char>(c)) return std::nullopt;
        open.pop_back();
        push(Token::Kind::kClose, 1);
      } else if (c == '"' || string_prefix()) {
        if (!lex_string()) return std::nullopt;
      } else if (c == '\'') {
        if (!lex_quote()) return std::nullopt;
      } else if (c >= '0' && c <= '9') {
        lex_number();
      } else if (is_ident_start(c)) {
        lex_ident();
      } else if (kPunctuation.find(static_cast<char>(c)) != std::string_view::npos) {
        push(Token::Kind::kPunct, 1);
      } else {
        return std::nullopt;
      }
    }
    if (!open.empty()) return std::nullopt;
    return std::move(tokens_);
  }

 private:
  bool starts_with(std::string_view what) const { return text_.substr(pos_, what.size()) == what; }

  void push(Token::Kind kind, std::size_t length) {
    tokens_.push_back(Token{kind, text_.substr(pos_, length)});
    pos_ += length;
  }

  // Block comments nest in Rust: /* a /* b */ c */ is one comment.
  bool skip_block_comment() {
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      if (starts_with("/*")) {
        ++depth;
        pos_ += 2;
      } else if (starts_with("*/")) {
        pos_ += 2;
        if (--depth == 0) return true;
      } else {
        ++pos_;
      }
    }
    return false;
  }

  // b"..", r"..", r#".."#, br"..", c"..", cr#".."#: the prefix letters.
  bool string_prefix() const {
    std::size_t at = pos_;
    if (at < text_.size() && (text_[at] == 'b' || text_[at] == 'c')) ++at;
    if (at < text_.size() && text_[at] == 'r') {
      ++at;
      while (at < text_.size() && text_[at] == '#') ++at;
    }
    return at > pos_ && at < text_.size() && text_[at] == '"';
  }

  // A string literal with its prefix letters; raw strings end at the quote
  // followed by as many '#' as opened them, others at an unescaped quote.
  bool lex_string() {
    std::size_t begin = pos_;
    bool raw = false;
    std::size_t hashes = 0;
    while (text_[pos_] != '"') {
      if (text_[pos_] == 'r') raw = true;
      if (text_[pos_] == '#') ++hashes;
      ++pos_;
    }
    ++pos_;  // the opening quote
    if (raw) {
      std::string closing = "\"" + std::string(hashes, '#');
      std::size_t end = text_.find(closing, pos_);
      if (end == std::string_view::npos) return false;
      pos_ = end + closing.size();
    } else {
      while (true) {
        if (pos_ >= text_.size()) return false;
        char c = text_[pos_];
        if (c == '\\') {
          pos_ += 2;
        } else if (c == '"') {
          ++pos_;
          break;
        } else {
          ++pos_;
        }
      }
    }
    lex_suffix();
    tokens_.push_back(Token{Token::Kind::kLiteral, text_.substr(begin, pos_ - begin)});
    return true;
  }

  // 'x', '\n', b'x' (the b is lexed as part of the identifier path below),
  // or a lifetime 'a, which is a quote followed by an identifier.
  // A quote starts a character literal when one character and a closing
  // quote follow; otherwise it is a lifetime's quote before its name.
  bool lex_quote() {
    std::size_t begin = pos_;
    std::size_t at = pos_ + 1;
    if (at >= text_.size()) return false;
    if (text_[at] == '\\') {
      std::size_t end = text_.find('\'', at + 2);
      if (end == std::string_view::npos) return false;
      pos_ = end + 1;
      tokens_.push_back(Token{Token::Kind::kLiteral, text_.substr(begin, pos_ - begin)});
      return true;
    }
    // One character (of any UTF-8 length), then a closing quote: a char.
    std::size_t width = 1;
    unsigned char lead = static_cast<unsigned char>(text_[at]);
    if (lead >= 0xF0) width = 4;
    else if (lead >= 0xE0) width = 3;
    else if (lead >= 0xC0) width = 2;
    if (at + width < text_.size() && text_[at + width] == '\'') {
      pos_ = at + width + 1;
      tokens_.push_back(Token{Token::Kind::kLiteral, text_.substr(begin, pos_ - begin)});
      return true;
    }
    if (!is_ident_start(lead)) return false;
    push(Token::Kind::kPunct, 1);  // the lifetime's quote, then its name
    return true;
  }

  // Digits, suffixes and a fraction ("1.5f32"); "1..2" stays a range.
  void lex_number() {
    std::size_t begin = pos_;
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      bool fraction = c == '.' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9';
      if (!is_ident_continue(c) && !fraction) break;
      ++pos_;
    }
    tokens_.push_back(Token{Token::Kind::kLiteral, text_.substr(begin, pos_ - begin)});
  }

  // An identifier, a raw identifier (r#type) or a byte literal (b'x').
  void lex_ident() {
    std::size_t begin = pos_;
    if (starts_with("r#") && pos_ + 2 < text_.size() && is_ident_start(static_cast<unsigned char>(text_[pos_ + 2]))) {
      pos_ += 2;
    }
    if (text_[pos_] == 'b' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
      ++pos_;  // a byte literal b'x'
      std::size_t before = tokens_.size();
      if (lex_quote() && tokens_.size() > before) {
        tokens_.back().text = text_.substr(begin, pos_ - begin);
        tokens_.back().kind = Token::Kind::kLiteral;
        return;
      }
      pos_ = begin;
    }
    while (pos_ < text_.size() && is_ident_continue(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    tokens_.push_back(Token{Token::Kind::kIdent, text_.substr(begin, pos_ - begin)});
  }

  void lex_suffix() {
    while (pos_ < text_.size() && is_ident_continue(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

std::optional<std::vector<Token>> tokenize_rust(std::string_view text) { return Lexer(text).run(); }

NameSet collect_used_identifiers(const std::vector<Token>& tokens) {
  NameSet used;
  // One statement state per open group; a group met inside a use statement
  // is skipped whole (`skip` counts its depth).
  std::vector<bool> inside_use{false};
  std::size_t skip = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (skip > 0) {
      if (token.kind == Token::Kind::kOpen) ++skip;
      if (token.kind == Token::Kind::kClose) --skip;
      continue;
    }
    switch (token.kind) {
      case Token::Kind::kIdent:
        // `use` opens a statement, except as a precise-capture bound
        // (impl Trait + use<'a>) where a '<' follows.
        if (token.text == "use") {
          bool bound = i + 1 < tokens.size() && tokens[i + 1].kind == Token::Kind::kPunct && tokens[i + 1].text == "<";
          if (!bound) inside_use.back() = true;
        } else if (!inside_use.back()) {
          used.emplace(token.text);
        }
        break;
      case Token::Kind::kPunct:
        if (token.text == ";") inside_use.back() = false;
        break;
      case Token::Kind::kOpen:
        // A group inside a use statement is part of its tree; any other
        // group starts with no statement open.
        if (inside_use.back()) {
          skip = 1;
        } else {
          inside_use.push_back(false);
        }
        break;
      case Token::Kind::kClose:
        if (inside_use.size() > 1) inside_use.pop_back();
        break;
      case Token::Kind::kLiteral:
        break;
    }
  }
  return used;
}

}  // namespace velkor::scanner::rust
