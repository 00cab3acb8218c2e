#pragma once
// The escapers: how a text taken from a workspace, a tool argument or a
// configuration file is written into a log line, an error message, a
// report or a TOML file, so that it stays on its line and reads back.
//
// They differ only in what they escape and how, and in whether a byte that
// is not UTF-8 is kept or replaced; everything else is copied byte for
// byte. For the text a"b, a line feed, ESC,
// NEL (U+0085), U+2028 and the lone byte 0xFF (shown <NEL>, <2028>, <FF>):
//   debug_quoted               "a\"b\n\u{1b}<NEL><2028><FF>"
//   lossy_debug_quoted         "a\"b\n\u{1b}<NEL><2028><U+FFFD>"
//   c1_debug_quoted            "a\"b\n\u{1b}\u{85}<2028><FF>"
//   escape_control_characters  a"b\n\u{1b}\u{85}\u{2028}<FF>
//   toml_quoted                "a\"b\n\u001B<NEL><2028><U+FFFD>"

#include <string>
#include <string_view>

namespace velkor {

// The debug form of a text: between double quotes, with backslash escapes
// for quotes, backslashes and the ASCII controls: ab"c -> "ab\"c", a line
// feed -> \n, NUL -> \0, ESC -> \u{1b}, DEL -> \u{7f}. Other bytes, those
// that are not UTF-8 included, are copied as they are.
std::string debug_quoted(std::string_view text);

// debug_quoted of the text with every byte that starts no well-formed UTF-8
// sequence replaced by U+FFFD (as lossy_utf8 does): how log lines quote a
// path or a name.
std::string lossy_debug_quoted(std::string_view text);

// debug_quoted that reads the text by characters and escapes the C1
// controls (U+0080..U+009F, NEL among them) too: the quoted value in a
// configuration error ("string \"a\\u{85}\"").
std::string c1_debug_quoted(std::string_view text);

// The text with every character that could break a line or hide in one
// written as an escape, so a name taken from a workspace or an argument
// stays on the report line it is shown on: \n, \r, \t and \0, \u{..} in
// hex for the other C0 controls, DEL, the C1 controls (U+0080..U+009F,
// NEL among them) and U+2028/U+2029. Everything else, the backslash and
// bytes that are not UTF-8 included, is copied unchanged, so an ordinary
// name comes back byte for byte.
//   "util\n## Cycles" -> "util\\n## Cycles"     U+2028 -> "\\u{2028}"
std::string escape_control_characters(std::string_view text);

// Whether `escape_control_characters` writes the code point as an escape:
// the C0 controls, DEL, the C1 controls, U+2028 and U+2029. For writers
// whose output has an escape form of its own (a Mermaid label).
bool needs_control_escape(char32_t code_point);

// A TOML basic string: between double quotes, with \" \\ \b \t \n \f \r
// and \u00XX (upper-case hex) for the other ASCII controls and DEL; a byte
// that starts no well-formed UTF-8 sequence becomes U+FFFD, so the file
// written stays UTF-8.
std::string toml_quoted(std::string_view text);

}  // namespace velkor
