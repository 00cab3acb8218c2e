// Project discovery of Java and Kotlin builds from settings scripts, poms and
// lone build scripts.

#include "scanner/jvm/project_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scanner/jvm/maven_pom.h"
#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner::jvm {
namespace {

using ::testing::ElementsAre;
using scanner::testing::TempTree;

// A DiscoveredProject cut down to what the tests compare. Each reference keeps its target alone,
// so a wrong symbol or module path on a reference would not show up here.
struct Summary {
  std::string name;
  std::string path;
  std::string dir;  // relative to the root
  std::vector<std::string> references;
  bool operator==(const Summary&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Summary; otherwise a failed match prints raw bytes.
void PrintTo(const Summary& s, std::ostream* out) {
  *out << s.name << " path=" << s.path << " dir=" << s.dir << " refs=";
  for (const std::string& r : s.references) *out << r << ",";
}

std::vector<Summary> summarize(const TempTree& tree, JvmSources sources) {
  Result<std::vector<DiscoveredProject>> projects = discover_jvm_projects(tree.root(), sources);
  EXPECT_TRUE(projects.ok()) << (projects.ok() ? "" : projects.error());
  std::vector<Summary> out;
  // An ASSERT macro cannot be used in a function that returns a value, so a failed discovery is
  // recorded above and the caller gets an empty list.
  if (!projects.ok()) return out;
  for (const DiscoveredProject& project : *projects) {
    // lexically_relative works on the path text alone and gives "." for the root itself;
    // generic_string uses forward slashes, so the expected values do not depend on the platform.
    Summary summary{project.block.name, project.block.path,
                    project.dir.lexically_relative(tree.root()).generic_string(), {}};
    for (const DependencyReference& r : project.block.references) summary.references.push_back(r.target);
    out.push_back(std::move(summary));
  }
  return out;
}

std::vector<Summary> summarize(const TempTree& tree, Language language) {
  return summarize(tree, jvm_sources_of(language));
}

std::string root_name(const TempTree& tree) { return tree.root().filename().string(); }

// With both settings files present the .kts one wins: the folder ignored exists but is not
// reported. Included projects come first, in include order, and the root last.
TEST(DiscoverJvmProjects, GradleKotlinSettingsWithRootProject) {
  TempTree tree;
  tree.write("settings.gradle.kts", "rootProject.name = \"demo\"\ninclude(\":app\", \":lib:core\")\n");
  tree.write("settings.gradle", "include ':ignored'\n");
  tree.write("build.gradle.kts", "");
  tree.mkdir("src/main/java");
  // Two versions of a:b collapse into one reference without a version, testImplementation adds
  // none, and project(":lib:core") becomes lib/core, the same form as that project's own path.
  tree.write("app/build.gradle.kts",
            "dependencies {\n  implementation(\"a:b:1\")\n  api(\"a:b:2\")\n  testImplementation(\"c:d:1\")\n"
            "  implementation(project(\":lib:core\"))\n}\n");
  tree.write("lib/core/build.gradle", "dependencies { implementation 'x:y:1' }\n");
  tree.mkdir("ignored");
  for (Language language : {Language::Java, Language::Kotlin}) {
    EXPECT_THAT(summarize(tree, language),
                ElementsAre(Summary{"app", "app", "app", {"a:b", "lib/core"}},
                            Summary{"lib/core", "lib/core", "lib/core", {"x:y"}},
                            // The root keeps its own directory under its settings name.
                            Summary{"demo", "", ".", {}}))
        << display_name(language);
  }
}

// The source requirement holds for the root alone: app has no source folder either and is listed
// for both languages.
TEST(DiscoverJvmProjects, RootProjectNeedsSourcesForJavaOnly) {
  TempTree tree;
  tree.write("settings.gradle", "include ':app'\n");
  tree.write("build.gradle", "");
  tree.write("app/build.gradle", "");
  EXPECT_THAT(summarize(tree, Language::Java), ElementsAre(Summary{"app", "app", "app", {}}));
  EXPECT_THAT(summarize(tree, Language::Kotlin),
              ElementsAre(Summary{"app", "app", "app", {}}, Summary{root_name(tree), "", ".", {}}));
}

// The result order is not the order of the text: the parenthesised :tools comes before :lib, which
// stands on a continuation line above it.
TEST(DiscoverJvmProjects, GroovySettingsSplitOverLinesInBothLanguages) {
  TempTree tree;
  tree.write("settings.gradle", "include ':app',\n        ':lib'\ninclude(\n  ':tools'\n)\n");
  for (const char* dir : {"app", "lib", "tools"}) tree.write(std::string(dir) + "/build.gradle", "");
  for (Language language : {Language::Java, Language::Kotlin}) {
    std::vector<std::string> names;
    for (const Summary& s : summarize(tree, language)) names.push_back(s.name);
    EXPECT_THAT(names, ElementsAre("app", "tools", "lib")) << display_name(language);
  }
}

TEST(DiscoverJvmProjects, PathsLeavingTheRootAreSkipped) {
  TempTree tree;
  // '..:outside' would turn into ../outside, a folder that does exist with a build script, so its
  // absence from the result comes from leaving the root and not from a missing folder.
  tree.write("ws/settings.gradle", "include '/etc'\ninclude '..:outside'\ninclude ':app'\n");
  tree.write("ws/app/build.gradle", "");
  tree.write("outside/build.gradle", "");
  Result<std::vector<DiscoveredProject>> projects = discover_jvm_projects(tree.path("ws"), Language::Java);
  ASSERT_TRUE(projects.ok());
  // Has to stop the test on a mismatch, since front() on an empty vector is undefined.
  ASSERT_EQ(projects->size(), 1u);
  EXPECT_EQ(projects->front().block.name, "app");

  tree.write("ws2/pom.xml", "<project><modules><module>../outside</module><module>/tmp</module></modules></project>");
  tree.mkdir("outside/src");
  tree.write("outside/pom.xml", "<project/>");
  Result<std::vector<DiscoveredProject>> maven = discover_jvm_projects(tree.path("ws2"), Language::Java);
  ASSERT_TRUE(maven.ok());
  EXPECT_TRUE(maven->empty());
}

// Modules keep the order of the pom and the root follows them. A module is named by its folder
// path (core, not core-lib), the root by its own artifactId (shop, not the parent's). Unlike
// Gradle's testImplementation, a test-scoped dependency is kept.
TEST(DiscoverJvmProjects, MavenModulesThenRootModule) {
  TempTree tree;
  tree.write("pom.xml",
            "<project><parent><artifactId>parent</artifactId></parent><artifactId>shop</artifactId>"
            "<modules><module>core</module><module>web</module><module>docs</module></modules>"
            "<dependencies><dependency><groupId>junit</groupId><artifactId>junit</artifactId>"
            "<scope>test</scope></dependency></dependencies></project>");
  tree.mkdir("src/main/java");
  tree.write("core/pom.xml", "<project><artifactId>core-lib</artifactId></project>");
  tree.mkdir("core/src/main/java");
  tree.mkdir("web/src/main/java");           // no pom.xml
  tree.write("docs/pom.xml", "<project/>");  // no source folder
  EXPECT_THAT(summarize(tree, Language::Java),
              ElementsAre(Summary{"core", "core", "core", {}}, Summary{"shop", "", ".", {"junit:junit"}}));
}

TEST(DiscoverJvmProjects, MarkerOrderAndFailures) {
  TempTree tree;
  Result<std::vector<DiscoveredProject>> none = discover_jvm_projects(tree.root(), Language::Java);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No settings.gradle.kts, settings.gradle, build.gradle.kts, or pom.xml found at " +
                              tree.root().string());

  // settings.gradle beats pom.xml; with no includes and no root script the
  // build has no projects.
  tree.write("settings.gradle", "rootProject.name = 'x'\n");
  tree.write("pom.xml", "<project><artifactId>m</artifactId></project>");
  Result<std::vector<DiscoveredProject>> empty = discover_jvm_projects(tree.root(), Language::Java);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  // A lone build script names its project after the directory.
  TempTree lone;
  lone.write(lone.root().filename().string() + ".gradle", "");
  // A script named after the folder is not among the markers listed in the error above, so the
  // empty settings file is what lets discovery succeed here.
  lone.write("settings.gradle", "");
  Result<std::vector<DiscoveredProject>> unnamed = discover_jvm_projects(lone.root(), Language::Java);
  ASSERT_TRUE(unnamed.ok());
  EXPECT_TRUE(unnamed->empty());  // <name>.gradle does not make a root script
  lone.write("build.gradle.kts", "");
  // Listed for Java without a source folder, unlike the root in
  // RootProjectNeedsSourcesForJavaOnly, whose settings include another project.
  EXPECT_THAT(summarize(lone, Language::Java), ElementsAre(Summary{root_name(lone), "", ".", {}}));
}

// A build of both languages is read once and takes what either language
// would: a project whose only script is named after its folder (Java), a
// root project without sources of its own (Kotlin), a Maven module with
// Kotlin sources only; Kotlin scripts are read on the Kotlin grammar, so a
// commented-out include names nothing.
TEST(DiscoverJvmProjects, BothLanguagesTakeEitherLanguagesProjects) {
  TempTree tree;
  tree.write("settings.gradle.kts", "// include(\":old\")\ninclude(\":app\", \":tools\")\n");
  tree.write("build.gradle.kts", "");
  tree.write("app/build.gradle.kts", "dependencies {\n  implementation(project(\":tools\"))\n}\n");
  tree.write("tools/tools.gradle", "");
  tree.write("old/build.gradle.kts", "");
  EXPECT_THAT(summarize(tree, JvmSources::kBoth),
              ElementsAre(Summary{"app", "app", "app", {"tools"}}, Summary{"tools", "tools", "tools", {}},
                          Summary{root_name(tree), "", ".", {}}));
  EXPECT_THAT(summarize(tree, Language::Kotlin),
              ElementsAre(Summary{"app", "app", "app", {"tools"}}, Summary{root_name(tree), "", ".", {}}));
  // Java alone reads the settings with regular expressions, so old appears, first as in the text;
  // the root is dropped for want of sources.
  EXPECT_THAT(summarize(tree, Language::Java), ElementsAre(Summary{"old", "old", "old", {}},
                                                           Summary{"app", "app", "app", {"tools"}},
                                                           Summary{"tools", "tools", "tools", {}}));

  TempTree maven;
  maven.write("pom.xml", "<project><modules><module>core</module><module>web</module></modules></project>");
  maven.write("core/pom.xml", "<project/>");
  maven.mkdir("core/src/main/kotlin");
  maven.write("web/pom.xml", "<project/>");
  maven.mkdir("web/src/main/java");
  std::vector<std::string> names;
  // core has only a Kotlin source folder and web only a Java one. The root pom has no source
  // folder and is left out even when both languages are read.
  for (const Summary& s : summarize(maven, JvmSources::kBoth)) names.push_back(s.name);
  EXPECT_THAT(names, ElementsAre("core", "web"));
}

// What a build file's text gives is kept per text and per reader: a repeat
// discovery finds the same projects, one script read by the regular
// expressions and by the grammar gives each reader's own answer, an edited
// script its new one, and a pom nested too deep warns on every call, the
// modules' warnings in module order.
TEST(DiscoverJvmProjects, RepeatDiscoveryGivesEachCallItsOwnAnswerAndWarnings) {
  TempTree tree;
  tree.write("settings.gradle.kts", "include(\":app\")\n");
  // The regular expressions read the commented-out line too; the grammar does not.
  tree.write("app/build.gradle.kts", "dependencies {\n  // api(\"g:commented:1\")\n  api(\"g:kept:1\")\n}\n");
  // Both readers run on the same script text in each pass, so an answer kept under the text alone
  // would hand one reader's references to the other.
  for (int call = 0; call < 2; ++call) {
    EXPECT_THAT(summarize(tree, Language::Kotlin), ElementsAre(Summary{"app", "app", "app", {"g:kept"}}));
    EXPECT_THAT(summarize(tree, Language::Java), ElementsAre(Summary{"app", "app", "app", {"g:commented", "g:kept"}}));
  }
  // Same path, new text: an answer kept by path would still give g:kept.
  tree.write("app/build.gradle.kts", "dependencies {\n  api(\"g:edited:1\")\n}\n");
  EXPECT_THAT(summarize(tree, Language::Kotlin), ElementsAre(Summary{"app", "app", "app", {"g:edited"}}));

  TempTree maven;
  maven.write("pom.xml", "<project><modules><module>one</module><module>two</module></modules></project>");
  std::string deep = "<project>";
  // Opens one element more than kPomMaxDepth inside the project element, so the limit is passed
  // whether or not the root element counts as a level.
  for (std::size_t i = 0; i <= kPomMaxDepth; ++i) deep += "<a>";
  deep += "</project>";
  // Both modules hold identical text, so a result kept per text still has to be warned about under
  // each module's own path.
  for (const char* module : {"one", "two"}) {
    maven.write(std::string(module) + "/pom.xml", deep);
    maven.mkdir(std::string(module) + "/src/main/java");
  }
  const std::string warning = ": elements nested deeper than 256 levels; the rest of the pom was not read";
  for (int call = 0; call < 2; ++call) {
    // A new capture in each pass, opened before discovery runs, so the second pass sees only its
    // own warnings and proves that they are repeated.
    testing::LogCapture log("velkor_scanner::java::package_finder");
    Result<std::vector<DiscoveredProject>> projects = discover_jvm_projects(maven.root(), Language::Java);
    ASSERT_TRUE(projects.ok());
    EXPECT_EQ(projects->size(), 2u);
    EXPECT_THAT(log.lines(), ElementsAre("WARN " + maven.path("one/pom.xml").string() + warning,
                                         "WARN " + maven.path("two/pom.xml").string() + warning));
  }
}

// std::filesystem gives an empty filename for a path ending in a slash and "." for ".", so taking
// the last component alone would not do.
TEST(RootDirectoryName, PlainNameOrRoot) {
  EXPECT_EQ(root_directory_name("/work/demo"), "demo");
  EXPECT_EQ(root_directory_name("/work/demo/"), "demo");
  EXPECT_EQ(root_directory_name("."), "root");
  EXPECT_EQ(root_directory_name("/"), "root");
}

}  // namespace
}  // namespace velkor::scanner::jvm
