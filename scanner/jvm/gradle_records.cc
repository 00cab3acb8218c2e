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

constexpr std::array<NamedKind, 7> kNamedKinds = {{
    {"implementation", Kind::Implementation},
    {"api", Kind::Api},
    {"compileOnly", Kind::CompileOnly},
    {"runtimeOnly", Kind::RuntimeOnly},
    {"testImplementation", Kind::TestImplementation},
    {"compile", Kind::Compile},
    {"testCompile", Kind::TestCompile},
}};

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

GradleConfiguration GradleConfiguration::parse_kotlin(std::string_view name) {
  if (name == "compile" || name == "testCompile") return GradleConfiguration{Kind::Other, std::string(name)};
  return parse(name);
}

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

void dedupe_gradle_dependencies(std::vector<GradleDependency>& dependencies) {
  using Key = std::tuple<int, std::string, int, std::string>;
  std::set<Key> seen;
  std::erase_if(dependencies, [&](const GradleDependency& dependency) {
    Key key{static_cast<int>(dependency.configuration.kind), dependency.configuration.other_name,
            static_cast<int>(dependency.kind), dependency.text};
    return !seen.insert(std::move(key)).second;
  });
}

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
