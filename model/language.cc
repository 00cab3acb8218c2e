/*
 * Maps languages to their display, configuration and debug spellings, and user-supplied names back
 * to languages. The first direction is an array lookup by enumerator value without a range check,
 * so the detection byte 255 must not be cast and passed in. The other direction folds the text to
 * lower case, scans the accepted names, and returns an error text on a miss.
 */
#include "model/language.h"

#include <string>

#include "model/escaping.h"

namespace velkor {

namespace {
struct LanguageNames {
  std::string_view display;
  std::string_view key;
};
// The enumerator value is the index, so the entries must follow the enum's order: CSharp is 7 and
// reads {"C#", "csharp"}. An entry too few would still compile and leave the last language with
// empty names.
constexpr LanguageNames kNames[kLanguageCount] = {
    {"Rust", "rust"},     {"JavaScript", "javascript"}, {"PHP", "php"},
    {"Python", "python"}, {"Kotlin", "kotlin"},         {"Java", "java"},
    {"Go", "go"},         {"C#", "csharp"},             {"Dart", "dart"},
};
}  // namespace

std::string_view display_name(Language language) {
  return kNames[static_cast<std::size_t>(language)].display;
}

bool built_together(Language a, Language b) {
  auto jvm = [](Language language) { return language == Language::Java || language == Language::Kotlin; };
  return a == b || (jvm(a) && jvm(b));
}

std::string_view config_key(Language language) {
  return kNames[static_cast<std::size_t>(language)].key;
}

std::string_view debug_name(Language language) {
  static constexpr std::string_view kDebugNames[kLanguageCount] = {"Rust", "JavaScript", "Php",  "Python", "Kotlin",
                                                                   "Java", "Go",         "CSharp", "Dart"};
  return kDebugNames[static_cast<std::size_t>(language)];
}

std::string debug_names(const std::vector<Language>& languages) {
  std::string out = "[";
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_name(languages[i]);
  }
  out += "]";
  return out;
}

std::ostream& operator<<(std::ostream& out, Language language) {
  return out << display_name(language);
}

// Full Unicode lower-casing matters only where it can yield one of the
// accepted ASCII names: ASCII capitals, and the Kelvin sign U+212A, whose
// lower case is 'k'. Every other non-ASCII character lower-cases to something
// non-ASCII, so a name holding one cannot match; it maps to a byte that no
// accepted name holds.
static std::string lower_for_matching(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {  // KELVIN SIGN
      out += 'k';
      i += 2;
    } else {
      out += '\x01';
    }
  }
  return out;
}

Result<Language> parse_language(std::string_view text) {
  struct Name {
    std::string_view name;
    Language language;
  };
  static constexpr Name kAccepted[] = {
      {"rust", Language::Rust},         {"js", Language::JavaScript},     {"ts", Language::JavaScript},
      {"javascript", Language::JavaScript}, {"typescript", Language::JavaScript},
      {"php", Language::Php},           {"py", Language::Python},         {"python", Language::Python},
      {"kt", Language::Kotlin},         {"kotlin", Language::Kotlin},     {"java", Language::Java},
      {"go", Language::Go},             {"golang", Language::Go},         {"cs", Language::CSharp},
      {"c#", Language::CSharp},         {"csharp", Language::CSharp},     {"dart", Language::Dart},
      {"flutter", Language::Dart},
  };
  const std::string lowered = lower_for_matching(text);
  for (const Name& n : kAccepted) {
    if (lowered == n.name) return n.language;
  }
  // The message quotes the text as the user gave it, not the lowered form, with control characters
  // escaped to keep it on one line.
  return Err("Unknown language: " + escape_control_characters(text) +
             ". Supported: rust, javascript (also typescript), php, python, kotlin, java, go, csharp, dart");
}

}  // namespace velkor
