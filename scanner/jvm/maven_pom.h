#pragma once
// The few things a Maven build is read for, taken from a pom.xml by a small
// XML reader of our own (no XML library is part of the build):
//
//   <project>
//     <parent><artifactId>root</artifactId></parent>   parent: not read
//     <artifactId>core</artifactId>                   -> artifact_id "core"
//     <modules><module>web</module></modules>         -> modules {"web"}
//     <dependencies><dependency>
//       <groupId>junit</groupId><artifactId>junit</artifactId>
//     </dependency></dependencies>                    -> dependencies {junit:junit}
//   </project>
//
// The reader knows elements, attributes, comments, CDATA sections,
// processing instructions and a DOCTYPE (skipped whole, its internal subset
// included). Of entities only the five predefined ones (&lt; &gt; &amp;
// &apos; &quot;) and numeric character references are replaced; any other
// is kept as written, so a pom cannot make the reader expand anything.
// Elements are tracked on an explicit stack; a pom that is not well formed
// yields what was read before the fault, never a failure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::scanner::jvm {

// Real poms nest a dozen levels; a text nested deeper than this is not one,
// and reading stops there rather than keep a frame for every open tag.
inline constexpr std::size_t kPomMaxDepth = 256;

struct PomDependency {
  std::string group_id;
  std::string artifact_id;

  bool operator==(const PomDependency&) const = default;
};

struct Pom {
  // The project's own artifactId (a direct child of <project>), trimmed.
  std::optional<std::string> artifact_id;
  // The text of every <module> of a <modules> list, trimmed, in document
  // order (profiles included); of the entries that name one folder (a,
  // ./a/., a/../a) only the first.
  std::vector<std::string> modules;
  // Every <dependency> element that names a groupId and an artifactId,
  // wherever it stands (dependency management, profiles, plugins), in
  // document order; scope, version and type are not read.
  std::vector<PomDependency> dependencies;
  // Elements nested deeper than the reader follows: it stopped there, and
  // what came after was not read.
  bool too_deep = false;
};

Pom read_pom(std::string_view text);

// The reference texts of a pom: groupId:artifactId of each dependency, each
// once, in order, leaving out org.springframework.boot's *starter-parent*.
std::vector<std::string> pom_dependency_texts(const Pom& pom);

}  // namespace velkor::scanner::jvm
