#pragma once
// A small Rust lexer: the token stream the scanner needs to tell which names
// a file uses outside its use statements.
//
// Tokens are identifiers (raw ones keep their "r#"), single punctuation
// characters, literals, and the opening and closing marks of delimited
// groups ( ), [ ], { }. Comments and white space make no token; doc
// comments count as comments. Text that does not lex gives nothing: an
// unterminated string, character or block comment, a delimiter without its
// partner, or a character that starts no token.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "scanner/rust/scan_context.h"

namespace velkor::scanner::rust {

struct Token {
  enum class Kind : std::uint8_t { kIdent, kPunct, kLiteral, kOpen, kClose };
  Kind kind;
  std::string_view text;  // a view into the lexed source
};

std::optional<std::vector<Token>> tokenize_rust(std::string_view text);

// Every identifier outside use statements. A `use` starts a statement that
// the next ';' of its group ends (`use<'a>` in a bound does not); inside
// one, identifiers and whole groups are passed over. Each group is read
// with a fresh statement state.
NameSet collect_used_identifiers(const std::vector<Token>& tokens);

}  // namespace velkor::scanner::rust
