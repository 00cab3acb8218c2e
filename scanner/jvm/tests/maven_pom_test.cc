// The pom reader: own artifactId, modules and dependencies.

#include "scanner/jvm/maven_pom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::scanner::jvm {
namespace {

using ::testing::ElementsAre;

// The artifactId elements of the parent and of a dependency both come before the project's own, so
// the reader must go by the element's place in the tree, not by the first match. The one inside
// the DOCTYPE is quoted entity text and must not be read as markup.
TEST(ReadPom, OwnArtifactIdModulesAndDependencies) {
  Pom pom = read_pom(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE project [ <!ENTITY boom "<artifactId>evil</artifactId>"> ]>
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <parent>
    <groupId>org.acme</groupId>
    <artifactId>acme-parent</artifactId>
  </parent>
  <dependencies>
    <dependency><groupId>org.x</groupId><artifactId>first</artifactId></dependency>
  </dependencies>
  <artifactId>
     shop
  </artifactId>
  <!-- <modules><module>old</module></modules> -->
  <modules>
    <module> core </module>
    <module>web</module>
  </modules>
  <profiles><profile><modules><module>extra</module></modules></profile></profiles>
  <dependencyManagement><dependencies>
    <dependency>
      <artifactId>reversed</artifactId>
      <groupId>org.y</groupId>
      <scope>test</scope>
    </dependency>
    <dependency><groupId>no.artifact</groupId></dependency>
    <dependency><groupId>a&amp;b</groupId><artifactId><![CDATA[c<d]]></artifactId></dependency>
  </dependencies></dependencyManagement>
</project>
)");
  // Taken from the direct child of project and trimmed, although the text is spread over three
  // lines.
  EXPECT_EQ(pom.artifact_id, "shop");
  // Modules of a profile follow the project's own and the commented-out one is left out. The
  // spaces in " core " are trimmed.
  EXPECT_THAT(pom.modules, ElementsAre("core", "web", "extra"));
  // Managed dependencies count like plain ones, whatever the order of groupId and artifactId. The
  // entry without an artifactId is dropped. "&amp;" is decoded to "&", while the CDATA text is
  // taken as it stands, "<" included.
  EXPECT_THAT(pom.dependencies, ElementsAre(PomDependency{"org.x", "first"}, PomDependency{"org.y", "reversed"},
                                            PomDependency{"a&b", "c<d"}));
}

// Character references are decoded in both bases: hexadecimal 41 is 65, "A", and decimal 66 is
// "B". An unknown entity keeps its "&" and ";" instead of being expanded or dropped.
TEST(ReadPom, EntitiesBeyondThePredefinedStayAsWritten) {
  Pom pom = read_pom("<project><artifactId>&boom;&#x41;&#66;&lt;</artifactId></project>");
  EXPECT_EQ(pom.artifact_id, "&boom;AB<");
}

// An element counts once its end tag is read: "<module>m" cut off at the end of the text gives no
// module, while a closed one before an unclosed comment stays. An end tag that matches nothing is
// passed over, and a '>' inside a quoted attribute does not close the tag. Under a root other than
// project nothing is taken.
TEST(ReadPom, BrokenTextGivesWhatCameBefore) {
  struct Case {
    const char* text;
    std::optional<std::string> artifact;
    std::size_t modules;
  };
  const Case cases[] = {
      {"", std::nullopt, 0},
      {"<project><artifactId>a</artifactId><modules><module>m", "a", 0},
      {"<project><artifactId>a</artifactId><modules><module>m</module></modules><!-- never closed", "a", 1},
      {"<project><artifactId>a</artifactId></wrong><modules><module>m</module></modules></project>", "a", 1},
      {"<project><artifactId>a</artifactId><x attr='>'/><modules><module>m</module></modules>", "a", 1},
      {"<notproject><artifactId>a</artifactId></notproject>", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    Pom pom = read_pom(c.text);
    EXPECT_EQ(pom.artifact_id, c.artifact) << c.text;
    EXPECT_EQ(pom.modules.size(), c.modules) << c.text;
  }
}

// With 200000 open elements a reader that recursed without a limit could exhaust the stack.
// Reading stops instead, keeps what it already has and sets too_deep, which tells a caller that
// the module list may be short.
TEST(ReadPom, DeepNestingStopsTheReading) {
  std::string text = "<project><artifactId>kept</artifactId>";
  for (int i = 0; i < 200000; ++i) text += "<a>";
  text += "<modules><module>lost</module></modules>";
  Pom pom = read_pom(text);
  EXPECT_EQ(pom.artifact_id, "kept");
  EXPECT_TRUE(pom.modules.empty());
  EXPECT_TRUE(pom.too_deep);
  // Ordinary nesting must leave the flag unset, or it would say nothing.
  EXPECT_FALSE(read_pom("<project><a><b/></a></project>").too_deep);
}

// Names are compared after resolving "." and "..", but the first spelling is what gets listed.
// "m1/../m1" and "./m1/." both lead to m1 and "web/" to web, so they are dropped. "m1/../up/.."
// leads back to the project's own folder, which no earlier entry names, so it stays as written.
TEST(ReadPom, ModulesNamingOneFolderAreListedOnce) {
  Pom pom = read_pom(
      "<project><modules><module>m1</module><module>web</module><module>m1/../m1</module><module>./m1/.</module>"
      "<module>web/</module><module>../up</module><module>m1/../up/..</module></modules></project>");
  EXPECT_THAT(pom.modules, ElementsAre("m1", "web", "../up", "m1/../up/.."));
}

// Texts come in order of first appearance, not sorted: "$" would sort before "j". The Spring Boot
// parent is left out by its full name, since the web starter of the same group stays. Property
// placeholders are not resolved.
TEST(PomDependencyTexts, OnceEachWithoutTheSpringParent) {
  Pom pom;
  pom.dependencies = {{"junit", "junit"},
                      {"org.springframework.boot", "spring-boot-starter-parent"},
                      {"org.springframework.boot", "spring-boot-starter-web"},
                      {"junit", "junit"},
                      {"${project.groupId}", "core"}};
  EXPECT_THAT(pom_dependency_texts(pom),
              ElementsAre("junit:junit", "org.springframework.boot:spring-boot-starter-web", "${project.groupId}:core"));
}

}  // namespace
}  // namespace velkor::scanner::jvm
