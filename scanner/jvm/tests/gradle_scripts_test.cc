// Gradle records and the regular-expression readers of settings and build
// scripts.

#include "scanner/jvm/gradle_scripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"
#include "scanner/jvm/gradle_records.h"

namespace velkor::scanner::jvm {
namespace {

using ::testing::ElementsAre;
using Kind = GradleConfiguration::Kind;

// Expected record of a project dependency. The configuration's name stays empty, so this fits the
// known kinds; a Kind::Other record needs its name as well.
GradleDependency project(Kind kind, std::string text) {
  return GradleDependency{GradleConfiguration{kind, {}}, GradleDependency::Kind::Project, std::move(text)};
}
GradleDependency external(Kind kind, std::string text) {
  return GradleDependency{GradleConfiguration{kind, {}}, GradleDependency::Kind::External, std::move(text)};
}
// Fixes the kind to Other and carries the configuration's name, which is what tells
// debugImplementation from another unlisted configuration when records are compared.
GradleDependency other_external(std::string name, std::string text) {
  return GradleDependency{GradleConfiguration{Kind::Other, std::move(name)}, GradleDependency::Kind::External,
                          std::move(text)};
}

// Names match by exact case, so "Implementation" falls to Other. For names outside the known set,
// "test" or "Test" anywhere is enough to count as a test configuration: "contestImplementation"
// does, "TEST" does not.
TEST(GradleConfiguration, ParsesNamesAndTellsTests) {
  struct Case {
    const char* name;
    Kind kind;
    bool test;
  };
  const Case cases[] = {
      {"implementation", Kind::Implementation, false}, {"api", Kind::Api, false},
      {"compileOnly", Kind::CompileOnly, false},       {"runtimeOnly", Kind::RuntimeOnly, false},
      {"testImplementation", Kind::TestImplementation, true}, {"compile", Kind::Compile, false},
      {"testCompile", Kind::TestCompile, true},        {"Implementation", Kind::Other, false},
      {"androidTestImplementation", Kind::Other, true}, {"debugImplementation", Kind::Other, false},
      {"contestImplementation", Kind::Other, true},     {"TEST", Kind::Other, false},
      {"", Kind::Other, false},
  };
  for (const Case& c : cases) {
    GradleConfiguration configuration = GradleConfiguration::parse(c.name);
    EXPECT_EQ(configuration.kind, c.kind) << c.name;
    EXPECT_EQ(configuration.is_test(), c.test) << c.name;
    // An unknown name must survive in other_name, since the kind no longer tells it. The empty
    // name takes this path too and is kept as an empty string.
    if (c.kind == Kind::Other) {
      EXPECT_EQ(configuration.other_name, c.name);
    }
  }
  // The Kotlin variant knows fewer names: "compile" is Kind::Compile for parse but Other here,
  // while "api" is the same for both.
  EXPECT_EQ(GradleConfiguration::parse_kotlin("compile").kind, Kind::Other);
  EXPECT_EQ(GradleConfiguration::parse_kotlin("api").kind, Kind::Api);
}

// Two records are equal when configuration, target kind and text all agree. Of the four below just
// the third repeats an earlier one; the second differs in its configuration and the fourth in its
// target kind.
TEST(GradleDependencies, DedupeKeepsFirstOfEqualTriples) {
  std::vector<GradleDependency> list = {external(Kind::Implementation, "g:a"), external(Kind::Api, "g:a"),
                                        external(Kind::Implementation, "g:a"), project(Kind::Implementation, "g:a")};
  dedupe_gradle_dependencies(list);
  EXPECT_THAT(list, ElementsAre(external(Kind::Implementation, "g:a"), external(Kind::Api, "g:a"),
                                project(Kind::Implementation, "g:a")));
  // Here the texts alone decide: "a:b" under two configurations comes out once, "c:d" is dropped
  // with its test configuration, and the project's text stands beside the external one.
  EXPECT_THAT(non_test_dependency_texts({external(Kind::Implementation, "a:b"), external(Kind::Api, "a:b"),
                                         external(Kind::TestImplementation, "c:d"), project(Kind::Api, "core")}),
              ElementsAre("a:b", "core"));
}

// The result is sorted by name and not kept in script order: ':last' is included after ':lib' but
// comes before it in the list.
TEST(ParseSettingsGradleIncludes, GroovyForms) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  // The reader matches text, not syntax, so a commented-out include still counts and includeBuild
  // gives its name, unlike in the two Kotlin readers. A name made of colons alone has nothing left
  // once they are stripped and gives no entry. Lists may run over several lines, and "\r\n"
  // endings must not end up in a name.
  const Case cases[] = {
      {"include ':app', ':lib'", {"app", "lib"}},
      {"include(':app')\ninclude ':app'", {"app"}},
      {"include ':app',\n        ':lib',\n        ':tools:cli'\n", {"app", "lib", "tools:cli"}},
      {"include(\n  ':app',\n  ':lib'\n)\ninclude ':last'", {"app", "last", "lib"}},
      {"include '::'\ninclude ':'", {}},
      {"// include ':old'", {"old"}},
      {"includeFlat 'a', 'b'", {"a"}},
      {"includeBuild('tools')", {"tools"}},
      {"include ':app'\r\ninclude ':lib'\r\n", {"app", "lib"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_settings_gradle_includes(c.text), c.want) << c.text;
}

// Works on the text like the Groovy reader but is stricter about the call's name:
// includeBuild("tools") gives nothing here. Other quoted strings, such as the root project's name,
// must not be taken for modules.
TEST(ParseSettingsKtsIncludes, KotlinScriptAsText) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"include(\":app\", \":lib\")", {"app", "lib"}},
      {"include(\":app\")", {"app"}},
      {"include(\n    \":app\",\n    \":lib:core\"\n)\n", {"app", "lib:core"}},
      {"include(\":app\",\n        \":lib\")", {"app", "lib"}},
      {"includeBuild(\"tools\")", {}},
      {"rootProject.name = \"demo\"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_settings_kts_includes(c.text), c.want) << c.text;
}

// The parser's result is compared as it comes, without a dedupe, and in script order. The same
// text under implementation and api makes two records.
TEST(ParseGradleDependencyLines, BothDialects) {
  struct Case {
    const char* text;
    std::vector<GradleDependency> want;
  };
  // Both dialects reduce to the same record: project(':libs:core') and project(":libs:core") give
  // "libs/core", and a version is cut even with a suffix, as in "1.2-jre". Unlike the grammar
  // reader, which accepts project(path = ...), the line reader takes no project whose path is a
  // named argument. An unlisted name ending in Implementation is kept as Other, while classpath
  // and kapt are passed over.
  const Case cases[] = {
      {"implementation 'org.example:lib:1.2-jre'", {external(Kind::Implementation, "org.example:lib")}},
      {"implementation 'a:b:1'\napi 'a:b:1'", {external(Kind::Implementation, "a:b"), external(Kind::Api, "a:b")}},
      {"testImplementation project(':core')", {project(Kind::TestImplementation, "core")}},
      {"implementation project(':libs:core')", {project(Kind::Implementation, "libs/core")}},
      {"implementation(project(\":libs:core\"))", {project(Kind::Implementation, "libs/core")}},
      {"api(\"org.x:y:2\")", {external(Kind::Api, "org.x:y")}},
      {"debugImplementation(\"a:b:1\")", {other_external("debugImplementation", "a:b")}},
      {"classpath 'g:a:1'\nkapt(\"g:a:1\")", {}},
      {"implementation(libs.guava)\nimplementation project(path: ':core')", {}},
      {"implementation 'a::b'", {external(Kind::Implementation, "a:")}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_gradle_dependency_lines(c.text), c.want) << c.text;
}

// Either quote style works, with or without spaces around '='. The text between the quotes is
// returned untouched, so a caller that wants a trimmed name must trim it, and a script without the
// assignment gives nullopt, not an empty name.
TEST(SettingsRootProjectName, TakenUntrimmed) {
  EXPECT_EQ(settings_root_project_name("rootProject.name = 'demo'"), "demo");
  EXPECT_EQ(settings_root_project_name("rootProject.name=\" spaced \""), " spaced ");
  EXPECT_EQ(settings_root_project_name("include ':a'"), std::nullopt);
}

// The returned path includes the folder it was asked about. An existing folder without a build
// file gives nullopt, so callers must be ready for that.
TEST(FindGradleBuildFile, PrefersKotlinThenGroovyThenOwnName) {
  testing::TempTree tree;
  // The Groovy file is written first, so a search that took the first file created would fail the
  // check below.
  tree.write("both/build.gradle");
  tree.write("both/build.gradle.kts");
  // The last choice is a script named after its own folder: core.gradle counts because it lies in
  // core.
  tree.write("core/core.gradle");
  tree.mkdir("none");
  EXPECT_EQ(find_gradle_build_file(tree.path("both")), tree.path("both") / "build.gradle.kts");
  EXPECT_EQ(find_gradle_build_file(tree.path("core")), tree.path("core") / "core.gradle");
  EXPECT_EQ(find_gradle_build_file(tree.path("none")), std::nullopt);
}

}  // namespace
}  // namespace velkor::scanner::jvm
