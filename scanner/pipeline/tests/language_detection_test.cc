#include "scanner/pipeline/language_detection.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

using velkor::scanner::testing::TempTree;
using L = Language;

TEST(DetectWorkspaceLanguages, MarkersAndDiscoveryOrder) {
  struct Case {
    const char* what;
    std::vector<const char*> files;
    std::vector<Language> want;
  };
  const Case cases[] = {
      {"root markers in Language order", {"package.json", "Cargo.toml"}, {L::Rust, L::JavaScript}},
      {"subdirectories in path order", {"web/package.json", "app/composer.json"}, {L::Php, L::JavaScript}},
      {"the Go probe looks one level down", {"api/go.mod"}, {L::Go}},
      {"root markers do not stop the walk", {"Cargo.toml", "frontend/package.json"}, {L::Rust, L::JavaScript}},
      {"a marked directory is not searched", {"svc/package.json", "svc/services/api/go.mod"}, {L::JavaScript}},
      {"Maven with Java sources", {"pom.xml", "src/main/java/A.java"}, {L::Java}},
      {"Maven with Kotlin sources", {"pom.xml", "src/main/kotlin/A.kt"}, {L::Kotlin}},
      {"Gradle with both", {"build.gradle.kts", "src/main/kotlin/A.kt", "src/main/java/B.java"}, {L::Kotlin, L::Java}},
      {"gradlew and a module", {"gradlew", "app/src/main/java/A.java"}, {L::Java}},
      {"skipped names are never examined", {"node_modules/a/package.json", ".git/Cargo.toml", "target/x/go.mod"}, {}},
      // The probes themselves look one level down whatever the name.
      {"probes apply no skipped names", {"target/go.mod"}, {L::Go}},
      {"a lock file is a marker", {"Cargo.lock"}, {L::Rust}},
      {"solution file", {"App.sln"}, {L::CSharp}},
      {"no extension", {".sln"}, {}},
      {"case-sensitive extension", {"App.SLN"}, {}},
      {"project one level down", {"src/App/App.csproj"}, {L::CSharp}},
      {"pubspec two levels down", {"packages/a/pubspec.yaml"}, {L::Dart}},
      {"python package directory", {"pkg/__init__.py"}, {L::Python}},
      {"each language once", {"a/Cargo.toml", "b/Cargo.toml", "c/package.json"}, {L::Rust, L::JavaScript}},
  };
  for (const Case& c : cases) {
    TempTree tree;
    for (const char* file : c.files) tree.write(file);
    DetectionResult got = detect_workspace_languages(tree.root());
    ASSERT_TRUE(got.ok()) << c.what;
    EXPECT_EQ(c.want, got.value()) << c.what;
  }
}

// Detection follows directory links, so a link back to an ancestor must not
// make it loop: it costs one extra probe and nothing else.
TEST(DetectWorkspaceLanguages, LinkLoopsEnd) {
  TempTree tree;
  tree.link("a/up", "..");
  tree.link("a/b/c/top", "../../..");
  tree.link("a/self", ".");
  tree.write("z/deep/go.mod");  // two levels down: found when z is searched
  // Links that reach the same directories by many routes: each is entered once.
  for (int i = 0; i < 30; ++i) {
    std::string level = "fan/l" + std::to_string(i);
    std::string next = "../l" + std::to_string(i + 1);
    tree.mkdir("fan/l" + std::to_string(i + 1));
    tree.link(level + "/x", next);
    tree.link(level + "/y", next);
  }
  DetectionResult got = detect_workspace_languages(tree.root());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ((std::vector<Language>{L::Go}), got.value());
}

// Enough siblings that their probes, and the probes of their parent, run on
// the pool: the languages still come in walk order, and a marker held by the
// last sibling alone is still seen.
TEST(DetectWorkspaceLanguages, ManySiblingsKeepWalkOrder) {
  TempTree tree;
  for (int i = 0; i < 40; ++i) tree.mkdir("d" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "/x");
  tree.write("d07/x/go.mod");
  tree.write("d23/composer.json");
  tree.write("d31/package.json");
  tree.write("d39/__init__.py");  // a Python package directory of the root
  DetectionResult got = detect_workspace_languages(tree.root());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ((std::vector<Language>{L::Python, L::Go, L::Php, L::JavaScript}), got.value());
}

TEST(DetectSingleLanguage, NoneOneOrSeveral) {
  TempTree empty;
  Result<Language> none = detect_single_language(empty.root());
  ASSERT_FALSE(none.ok());
  EXPECT_EQ("No supported language detected in workspace: " + empty.root().string(), none.error());

  TempTree mixed;
  mixed.write("composer.json");
  mixed.write("App.sln");
  Result<Language> several = detect_single_language(mixed.root());
  ASSERT_FALSE(several.ok());
  EXPECT_EQ("Multiple languages detected in workspace: PHP, C#", several.error());

  TempTree go;
  go.write("go.work");
  ASSERT_TRUE(detect_single_language(go.root()).ok());
  EXPECT_EQ(L::Go, detect_single_language(go.root()).value());
}

TEST(DetectWorkspaceLanguages, UnlistableGradleDirectoryIsAnIoError) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempTree tree;
  tree.write("build.gradle");
  std::filesystem::permissions(tree.root(), std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  DetectionResult got = detect_workspace_languages(tree.root());
  std::filesystem::permissions(tree.root(), std::filesystem::perms::owner_all);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ("I/O error during detection: Permission denied", got.error());
}

}  // namespace
}  // namespace velkor::scanner
