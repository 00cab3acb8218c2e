#pragma once
// The dependency declarations read from Gradle build scripts, whichever
// reader found them (the regular-expression reader of Groovy and Kotlin
// scripts, or the Kotlin-grammar reader of Kotlin scripts).
//
//   implementation(project(":libs:core"))  -> {Implementation, Project "libs/core"}
//   testImplementation 'junit:junit:4.13'  -> {TestImplementation, External "junit:junit"}
//   debugImplementation("a:b:1")           -> {Other "debugImplementation", External "a:b"}

#include <string>
#include <string_view>
#include <vector>

namespace velkor::scanner::jvm {

struct GradleConfiguration {
  enum class Kind { Implementation, Api, CompileOnly, RuntimeOnly, TestImplementation, Compile, TestCompile, Other };
  Kind kind = Kind::Other;
  std::string other_name;  // the name as written, for Other only

  // The variant whose name equals `name` byte for byte, else Other with it.
  static GradleConfiguration parse(std::string_view name);
  // The Kotlin-grammar reader's mapping: as parse, except that "compile" and
  // "testCompile" stay Other (that reader never yields them).
  static GradleConfiguration parse_kotlin(std::string_view name);

  // TestImplementation, TestCompile, and Other whose name holds "test" or
  // "Test" (androidTestImplementation, testRuntimeOnly, ...).
  bool is_test() const;

  bool operator==(const GradleConfiguration&) const = default;
};

struct GradleDependency {
  enum class Kind { Project, External };
  GradleConfiguration configuration;
  Kind kind = Kind::External;
  // Project: the project path with '/' between names ("libs/core").
  // External: group:name ("org.example:lib").
  std::string text;

  bool operator==(const GradleDependency&) const = default;
};

// The fourteen configuration names the regular-expression reader accepts:
// api, compile, runtime, provided, compileOnly, runtimeOnly, testCompile,
// implementation, testCompileOnly, testRuntimeOnly, testImplementation,
// debugImplementation, releaseImplementation, androidTestImplementation.
bool is_known_gradle_configuration(std::string_view name);

// Keeps the first of each group of equal declarations, in order.
void dedupe_gradle_dependencies(std::vector<GradleDependency>& dependencies);

// The texts a project block refers to: every declaration of a non-test
// configuration, each text once, in order of first appearance.
std::vector<std::string> non_test_dependency_texts(const std::vector<GradleDependency>& dependencies);

}  // namespace velkor::scanner::jvm
