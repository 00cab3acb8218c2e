#include "scanner/jvm/gradle_records.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <unordered_set>

namespace velkor::scanner::jvm {
namespace {

using Kind = GradleConfiguration::Kind;

struct NamedKind {
  std::string_view name;
  Kind kind;
};

// The seven names with a variant of their own; every other name, however
// close ("Implementation", "implementation "), stays Other with its text.
constexpr std::array<NamedKind, 7> kNamedKinds = {{
    {"implementation", Kind::Implementation},
    {"api", Kind::Api},
    {"compileOnly", Kind::CompileOnly},
    {"runtimeOnly", Kind::RuntimeOnly},
    {"testImplementation", Kind::TestImplementation},
    {"compile", Kind::Compile},
    {"testCompile", Kind::TestCompile},
}};

// What the regular-expression reader accepts as a configuration word. The
// words that precede a quoted string in a script are many (classpath,
// kapt, id, version, ...); only these declare a dependency.
constexpr std::array<std::string_view, 14> kKnownNames = {
    "api",          "compile",         "runtime",         "provided",           "compileOnly",
    "runtimeOnly",  "testCompile",     "implementation",  "testCompileOnly",    "testRuntimeOnly",
    "testImplementation", "debugImplementation", "releaseImplementation", "androidTestImplementation",
};

}  // namespace

GradleConfiguration GradleConfiguration::parse(std::string_view name) {
  for (const NamedKind& named : kNamedKinds) {
    if (named.name == name) return GradleConfiguration{named.kind, {}};
  }
  return GradleConfiguration{Kind::Other, std::string(name)};
}

// The grammar reader accepts no "compile" or "testCompile" scope, so those
// names never reach it as their variants.
GradleConfiguration GradleConfiguration::parse_kotlin(std::string_view name) {
  if (name == "compile" || name == "testCompile") return GradleConfiguration{Kind::Other, std::string(name)};
  return parse(name);
}

// A plain substring test, as Gradle names its test configurations by
// convention: testRuntimeOnly, androidTestImplementation, ...; "TEST" alone
// does not count, "contestImplementation" does.
bool GradleConfiguration::is_test() const {
  switch (kind) {
    case Kind::TestImplementation:
    case Kind::TestCompile:
      return true;
    case Kind::Other:
      return other_name.find("test") != std::string::npos || other_name.find("Test") != std::string::npos;
    default:
      return false;
  }
}

bool is_known_gradle_configuration(std::string_view name) {
  return std::find(kKnownNames.begin(), kKnownNames.end(), name) != kKnownNames.end();
}

// The same dependency under two configurations stays twice; only exact
// repeats (from patterns that take one declaration twice) go.
void dedupe_gradle_dependencies(std::vector<GradleDependency>& dependencies) {
  using Key = std::tuple<int, std::string, int, std::string>;
  std::set<Key> seen;
  std::erase_if(dependencies, [&](const GradleDependency& dependency) {
    Key key{static_cast<int>(dependency.configuration.kind), dependency.configuration.other_name,
            static_cast<int>(dependency.kind), dependency.text};
    return !seen.insert(std::move(key)).second;
  });
}

// A project block refers to each target once, whichever configurations name
// it; test configurations never make a project depend on anything.
std::vector<std::string> non_test_dependency_texts(const std::vector<GradleDependency>& dependencies) {
  std::vector<std::string> texts;
  std::unordered_set<std::string> seen;
  for (const GradleDependency& dependency : dependencies) {
    if (dependency.configuration.is_test()) continue;
    if (seen.insert(dependency.text).second) texts.push_back(dependency.text);
  }
  return texts;
}

}  // namespace velkor::scanner::jvm
