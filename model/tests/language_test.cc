/*
 * Checks the mapping between languages and their texts in both directions: names and aliases are
 * parsed to a language, and a language gives its display, debug and configuration names. Parsing
 * ignores case but not surrounding spaces, and a refused name comes back unaltered inside the
 * error text.
 */
#include "model/language.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(ParseLanguage, AcceptedNamesAnyCase) {
  struct Case { const char* in; Language want; };
  // The Kelvin sign U+212A has k as its lower-case form, so matching must fold case beyond ASCII.
  const Case cases[] = {
      {"rust", Language::Rust},          {"RUST", Language::Rust},
      {"TypeScript", Language::JavaScript}, {"TS", Language::JavaScript}, {"tS", Language::JavaScript},
      {"js", Language::JavaScript},      {"javascript", Language::JavaScript},
      {"php", Language::Php},            {"PY", Language::Python},   {"python", Language::Python},
      {"KT", Language::Kotlin},          {"\xE2\x84\xAAotlin", Language::Kotlin},  // Kelvin sign
      {"java", Language::Java},          {"Golang", Language::Go},   {"go", Language::Go},
      {"C#", Language::CSharp},          {"CS", Language::CSharp},   {"csharp", Language::CSharp},
      {"Flutter", Language::Dart},       {"dart", Language::Dart},
  };
  for (const Case& c : cases) {
    Result<Language> got = parse_language(c.in);
    // ASSERT rather than EXPECT, so that value() is not reached on a failed result.
    ASSERT_TRUE(got.ok()) << c.in;
    EXPECT_EQ(c.want, got.value()) << c.in;
  }
}

TEST(ParseLanguage, RefusesOthersWithTheInputUnchanged) {
  const char* refused[] = {" rust", "rust ", "", "c sharp", "node", "vue", "svelte", "\xC4\xB0" "ava"};
  for (const char* in : refused) {
    Result<Language> got = parse_language(in);
    ASSERT_FALSE(got.ok()) << in;
    EXPECT_EQ(std::string("Unknown language: ") + in +
                  ". Supported: rust, javascript (also typescript), php, python, kotlin, java, go, csharp, dart",
              got.error());
  }
}

TEST(Language, DisplayNamesAndKeysInTableOrder) {
  // The three arrays run parallel to kAllLanguages. The loop bound is kLanguageCount, so a new
  // language needs an entry in each array, at the same index. The names differ for PHP and C#, for
  // example "C#", "csharp" and "CSharp".
  const char* display[] = {"Rust", "JavaScript", "PHP", "Python", "Kotlin", "Java", "Go", "C#", "Dart"};
  const char* keys[] = {"rust", "javascript", "php", "python", "kotlin", "java", "go", "csharp", "dart"};
  const char* debug[] = {"Rust", "JavaScript", "Php", "Python", "Kotlin", "Java", "Go", "CSharp", "Dart"};
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    EXPECT_EQ(display[i], display_name(kAllLanguages[i]));
    EXPECT_EQ(debug[i], debug_name(kAllLanguages[i]));
    EXPECT_EQ(keys[i], config_key(kAllLanguages[i]));
    // The enumerator's number must equal its position in the table.
    EXPECT_EQ(i, static_cast<std::size_t>(kAllLanguages[i]));
  }
}

TEST(Language, DebugNamesOfAList) {
  EXPECT_EQ("[Rust, Go]", debug_names({Language::Rust, Language::Go}));
  EXPECT_EQ("[]", debug_names({}));
}

}  // namespace
}  // namespace velkor
