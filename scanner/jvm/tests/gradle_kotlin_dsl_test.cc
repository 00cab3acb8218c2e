// Gradle Kotlin-DSL scripts read on the Kotlin grammar.

#include "scanner/jvm/gradle_kotlin_dsl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::scanner::jvm {
namespace {

using Kind = GradleConfiguration::Kind;

// Builds one expected record for the tables below. The name in other is filled in for Kind::Other,
// where the kind alone does not tell which configuration was written, as with
// androidTestImplementation; for the known kinds it stays empty.
GradleDependency dep(Kind kind, GradleDependency::Kind target, std::string text, std::string other = {}) {
  return GradleDependency{GradleConfiguration{kind, std::move(other)}, target, std::move(text)};
}

// Takes the list by value because the dedupe works in place, and hands it back so that a parser's
// result can go straight into an expectation. The tests here thus do not depend on whether the
// parser itself repeats a record.
std::vector<GradleDependency> unique(std::vector<GradleDependency> list) {
  dedupe_gradle_dependencies(list);
  return list;
}

// Strings passed directly to include lose their leading ':' but keep the inner ones, so
// ":lib:core" becomes "lib:core" and not a folder path. A project included twice is listed once.
TEST(ParseSettingsIncludes, IncludeCallsOnTheGrammar) {
  struct Case {
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"include(\":app\", \":lib:core\")", {"app", "lib:core"}},
      {"include(\":app\")\ninclude(\":app\")", {"app"}},
      {"rootProject.name = \"demo\"\ninclude(\n    \":app\",\n    \":lib\"\n)\n", {"app", "lib"}},
      // No string argument of its own: every string below the call counts,
      // read from the whole literal, so its leading ':' stays (discovery
      // drops it).
      {"include(listOf(\":a\", \":b\"))", {":a", ":b"}},
      {"pluginManagement { repositories { gradlePluginPortal() } }", {}},
      // Only calls of include itself count: an included build, a feature
      // preview and a project's settings are no projects.
      {"includeBuild(\"build-logic\")\nenableFeaturePreview(\"TYPESAFE_PROJECT_ACCESSORS\")\n"
       "include(\":app\")\nproject(\":app\").name = \"application\"\n",
       {"app"}},
      {"includeBuild(\"build-logic\")\ninclude(listOf(\":a\"))\n", {":a"}},
      {"includeBuild(\"build-logic\")\nenableFeaturePreview(\"X\")\n", {}},
  };
  // The script text is streamed as the failure message, since the rows have no names of their own.
  for (const Case& c : cases) EXPECT_EQ(parse_settings_includes(c.text), c.want) << c.text;
}

// An argument counts when it leads to a string literal, directly or through project(...) or
// platform(...). A version catalog entry such as libs.androidx.core and the kotlin("stdlib")
// shorthand carry no group:name text, so they give no record.
TEST(ParseBuildDependencies, ArgumentShapes) {
  using T = GradleDependency::Kind;
  struct Case {
    const char* text;
    std::vector<GradleDependency> want;
  };
  // Project paths become folder paths: ":core:data" loses its first ':' and turns the next into
  // '/', giving "core/data". External texts are cut after the second part, so
  // "org.example:lib:1.0" gives "org.example:lib" and a "$v" in the version does no harm. With
  // "a::b" the second part is empty, which leaves "a:"; ":core" has an empty group and is dropped.
  const Case cases[] = {
      {"dependencies {\n  implementation(project(\":core:data\"))\n}", {dep(Kind::Implementation, T::Project, "core/data")}},
      {"dependencies { implementation(project(path = \":core\")) }", {dep(Kind::Implementation, T::Project, "core")}},
      {"dependencies {\n  api(\"org.example:lib:1.0\")\n}", {dep(Kind::Api, T::External, "org.example:lib")}},
      {"dependencies {\n  implementation(platform(\"org.example:bom:1.0\"))\n}",
       {dep(Kind::Implementation, T::External, "org.example:bom")}},
      {"dependencies {\n  testImplementation(\"junit:junit:4.13.2\")\n}",
       {dep(Kind::TestImplementation, T::External, "junit:junit")}},
      {"dependencies {\n  androidTestImplementation(\"a:b:1\")\n}",
       {dep(Kind::Other, T::External, "a:b", "androidTestImplementation")}},
      {"dependencies {\n  compile(\"a:b:1\")\n  kapt(\"a:b:1\")\n  ksp(\"a:b:1\")\n}", {}},
      {"dependencies {\n  implementation(kotlin(\"stdlib\"))\n  implementation(libs.androidx.core)\n}", {}},
      {"dependencies {\n  implementation(\":core\")\n  implementation(\"a::b\")\n}",
       {dep(Kind::Implementation, T::External, "a:")}},
      {"val v = \"1\"\ndependencies {\n  implementation(\"org.example:lib:$v\")\n}",
       {dep(Kind::Implementation, T::External, "org.example:lib")}},
  };
  for (const Case& c : cases) EXPECT_EQ(unique(parse_build_dependencies(c.text)), c.want) << c.text;
}

// The kinds are mixed on purpose: grouping by configuration would put b and a side by side, and
// sorting would put a first. The kotlin("jvm") call in the plugins block must add nothing.
TEST(ParseBuildDependencies, ScriptOrderAcrossDeclarations) {
  using T = GradleDependency::Kind;
  std::vector<GradleDependency> got = unique(parse_build_dependencies(
      "plugins { kotlin(\"jvm\") }\n"
      "dependencies {\n"
      "  implementation(project(\":b\"))\n"
      "  api(\"x:y:1\")\n"
      "  implementation(project(\":a\"))\n"
      "}\n"));
  EXPECT_EQ(got, (std::vector<GradleDependency>{dep(Kind::Implementation, T::Project, "b"),
                                                dep(Kind::Api, T::External, "x:y"),
                                                dep(Kind::Implementation, T::Project, "a")}));
}

// A script that ends in thousands of open parentheses (one wide error node)
// is still read, and read in one linear walk.
TEST(GradleKotlinScripts, WideErrorNodesAreReadAround) {
  using T = GradleDependency::Kind;
  // A walk that looked up each child from the start of its node would need about 80000 * 80000 /
  // 2, or 3.2 billion, steps here, so a return to such a walk shows as a test that hardly ends.
  std::string tail(80000, '(');
  // The include call stands on a line before the broken tail, so its strings must still be found
  // with their ':' dropped as in a sound script.
  EXPECT_EQ(parse_settings_includes("include(\":a\", \":b\")\nx" + tail), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(unique(parse_build_dependencies("dependencies {\n  api(\"g:n:1\")\n}\nx" + tail)),
            (std::vector<GradleDependency>{dep(Kind::Api, T::External, "g:n")}));
}

// Queries are matched to the grammar when they are compiled at run time, not by the C++ compiler.
// A node name that the linked grammar lacks shows up here by itself instead of as odd results in
// the parser tests.
TEST(GradleKotlinQueries, CompileAgainstTheLinkedGrammar) { EXPECT_NO_THROW(compile_gradle_kotlin_queries()); }

}  // namespace
}  // namespace velkor::scanner::jvm
