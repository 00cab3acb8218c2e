#pragma once
// The nine source languages. The order is part of the contract: every
// per-language table (configuration keys, display names, marker probes,
// package finders) is indexed by the value.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"

namespace velkor {

enum class Language : std::uint8_t {
  Rust = 0,
  JavaScript = 1,  // also TypeScript, Vue and Svelte sources
  Php = 2,
  Python = 3,
  Kotlin = 4,
  Java = 5,
  Go = 6,
  CSharp = 7,
  Dart = 8,
};

inline constexpr std::size_t kLanguageCount = 9;

// An optional language travels as the same byte; 255 asks for detection.
inline constexpr std::uint8_t kDetectLanguage = 255;

inline constexpr std::array<Language, kLanguageCount> kAllLanguages = {
    Language::Rust, Language::JavaScript, Language::Php,    Language::Python, Language::Kotlin,
    Language::Java, Language::Go,         Language::CSharp, Language::Dart};

// "Rust", "JavaScript", "PHP", ..., "C#", "Dart".
std::string_view display_name(Language language);
// "rust", "javascript", "php", ..., "csharp", "dart": the only lower-case
// form of a language name the system writes or looks up.
std::string_view config_key(Language language);

// Whether one build compiles sources of both languages together: Java and
// Kotlin in a Gradle or Maven build. A language is built with itself.
bool built_together(Language a, Language b);

// Turns a user-supplied name ("ts", "Golang", "C#") into a Language, or
// returns the "Unknown language: ..." text.
Result<Language> parse_language(std::string_view text);

// The enumerator's own name for debug texts: "Rust", "JavaScript", "Php",
// "Python", "Kotlin", "Java", "Go", "CSharp", "Dart".
std::string_view debug_name(Language language);
// A list of languages in debug form: "[Rust, Go]".
std::string debug_names(const std::vector<Language>& languages);

std::ostream& operator<<(std::ostream& out, Language language);

}  // namespace velkor
