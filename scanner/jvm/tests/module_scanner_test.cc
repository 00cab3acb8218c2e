// Module trees of Java and Kotlin projects: package blocks, file blocks,
// line totals, test sources, project references and block paths.

#include "scanner/jvm/module_scanner.h"

#include <unistd.h>

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/jvm/package_finders.h"
#include "scanner/testing/tree_text.h"

namespace velkor::scanner::jvm {
namespace {

using scanner::testing::TempTree;

// Scans a tree and renders it as text, so that one comparison covers names, paths, line totals and
// references. A failed scan is reported with its error and gives an empty string, which keeps the
// caller from reading a result that is not there and makes its comparison fail as well.
std::string scan(Language language, const TempTree& tree, bool tests = true) {
  ScanOptions options;
  options.include_tests = tests;
  ScanResult result = find_jvm_packages(tree.root(), options, language);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  return result.ok() ? testing::render_tree(*result, testing::SymbolText::kNamed) : std::string();
}

// The reference lines of a rendered tree, indented as they were.
std::string reference_lines(const std::string& tree) {
  // The tree must end in a newline, as the rendered trees do. Otherwise find would give npos for
  // the last line, end + 1 would wrap to 0 and the loop would start over without end.
  std::string out;
  std::size_t start = 0;
  while (start < tree.size()) {
    std::size_t end = tree.find('\n', start);
    std::string line = tree.substr(start, end - start + 1);
    // A line is a reference when its first character after the indent starts "->"; an arrow
    // further along does not count. The newline kept in line ensures that the first search finds
    // something, so the two can't be equal merely because both failed.
    if (line.find_first_not_of(' ') == line.find("->")) out += line;
    start = end + 1;
  }
  return out;
}

// Line totals leave out blank and comment lines and add up through the tree: App has 7 of its 10
// lines, and with Zeta 2, Top 3, AppTest 3 and Loose 1 the module has 16. Within a package, files
// come before subpackages, each sorted by name.
TEST(ScanJavaProjects, PackageTreesReferencesAndTests) {
  TempTree tree;
  tree.write("settings.gradle", "include ':app', ':core'\n");
  // The project dependency gives the module its reference to core. The gson library gives none,
  // neither here nor for the import in App.java, because external references are not asked for.
  tree.write("app/build.gradle", "dependencies {\n  implementation project(':core')\n  implementation 'com.google.code.gson:gson:2.10'\n}\n");
  tree.write("core/build.gradle", "");
  // The two core imports give different targets: Util names a class and carries a symbol, while
  // the wildcard points at the package and has none. The references are sorted by target, so the
  // wildcard's comes first although it is written second.
  tree.write("app/src/main/java/com/acme/app/App.java",
            "package com.acme.app;\n\nimport com.acme.core.Util;\nimport com.acme.core.*;\n"
            "import com.google.gson.Gson;\nimport java.util.List;\n\nclass App {\n  // note\n}\n");
  tree.write("app/src/main/java/com/acme/app/Zeta.java", "package com.acme.app;\nclass Zeta {}\n");
  // A static import gives two references, one to the class App and one to its member run. The
  // member is not a known type, so it has no symbol.
  tree.write("app/src/main/java/com/acme/Top.java", "package com.acme;\nimport static com.acme.app.App.run;\nclass Top {}\n");
  // Without a package declaration the file goes into a block called default, which also appears in
  // its path although no such folder exists.
  tree.write("app/src/main/java/Loose.java", "class Loose {}\n");
  // The test file joins the same package block as App. Its path is built from the main source
  // folder and the package, which is why it shows src/main/java and not src/test/java.
  tree.write("app/src/test/java/com/acme/app/AppTest.java",
            "package com.acme.app;\nimport org.junit.Test;\nclass AppTest {}\n");
  tree.write("core/src/main/java/com/acme/core/Util.java", "package com.acme.core;\n\npublic class Util {\n}\n");
  // Text that does not parse still makes a file block and still counts its 2 lines; the package
  // declaration before the damage places it.
  tree.write("core/src/main/java/com/acme/core/Broken.java", "package com.acme.core;\nclass {{{ (((\n");
  tree.write("core/src/main/java/com/acme/core/build/Gen.java", "package com.acme.core.build;\n");
  tree.write("core/src/main/java/com/acme/core/Latin1.java", "package com.acme.core;\n// \xe9\n");
  // Latin1.java is not UTF-8 and build/ is a skipped folder: both left out.
  EXPECT_EQ(scan(Language::Java, tree),
            "module app path=app lines=16\n"
            "  -> core - symbol=core\n"
            "  package com path=app/src/main/java/com lines=15\n"
            "    package acme path=app/src/main/java/com/acme lines=15\n"
            "      other Top path=app/src/main/java/com/acme/Top lines=3\n"
            "        -> app com::acme::app::App symbol=App\n"
            "        -> app com::acme::app::App::run\n"
            "      package app path=app/src/main/java/com/acme/app lines=12\n"
            "        other App path=app/src/main/java/com/acme/app/App lines=7\n"
            "          -> core com::acme::core\n"
            "          -> core com::acme::core::Util symbol=Util\n"
            "        other AppTest path=app/src/main/java/com/acme/app/AppTest lines=3\n"
            "        other Zeta path=app/src/main/java/com/acme/app/Zeta lines=2\n"
            "  package default path=app/src/main/java/default lines=1\n"
            "    other Loose path=app/src/main/java/default/Loose lines=1\n"
            "module core path=core lines=5\n"
            "  package com path=core/src/main/java/com lines=5\n"
            "    package acme path=core/src/main/java/com/acme lines=5\n"
            "      package core path=core/src/main/java/com/acme/core lines=5\n"
            "        other Broken path=core/src/main/java/com/acme/core/Broken lines=2\n"
            "        other Util path=core/src/main/java/com/acme/core/Util lines=3\n");
}

// A root project (empty path) whose main folder is "src": the tests below it
// are read once, and paths carry no leading "/".
TEST(ScanJavaProjects, RootProjectWithSrcFolder) {
  TempTree tree;
  // An empty build file is enough to make the folder a project. Nothing names it, so the expected
  // module takes the name of the temporary folder.
  tree.write("build.gradle", "");
  tree.write("src/com/acme/Foo.java", "package com.acme;\nclass Foo {}\n");
  // This file can be reached both through src and as a test source. Reading it twice would give a
  // total of 6 instead of 4.
  tree.write("src/test/java/com/acme/FooTest.java", "package com.acme;\nclass FooTest {}\n");
  EXPECT_EQ(scan(Language::Java, tree),
            "module " + tree.root().filename().string() + " path= lines=4\n"
            "  package com path=src/com lines=4\n"
            "    package acme path=src/com/acme lines=4\n"
            "      other Foo path=src/com/acme/Foo lines=2\n"
            "      other FooTest path=src/com/acme/FooTest lines=2\n");
}

// The root project is named "demo" but keeps its own folder's sources; its
// paths have no leading "/". Blocks below a test group are prefixed with the
// project's path like every other block, not with the group's.
TEST(ScanKotlinProjects, RenamedRootTestGroupsAndDeclaredPackages) {
  // Unlike in the Java scans, Kotlin paths hold the project path and the package without
  // src/main/kotlin, as in lib/com/example/lib. The included project comes before the root.
  TempTree tree;
  tree.write("settings.gradle.kts", "rootProject.name = \"demo\"\ninclude(\":lib\")\n");
  tree.write("build.gradle.kts", "dependencies {\n  implementation(project(\":lib\"))\n}\n");
  // Of the four imports just Greeter is declared in a scanned project, so it alone gives a
  // reference. The file counts 7 lines without its blanks, which with 2 and 1 from the test groups
  // makes the module's 10.
  tree.write("src/main/kotlin/com/example/app/Main.kt",
            "package com.example.app\n\nimport com.example.lib.Greeter\nimport com.example.Other\n"
            "import kotlin.collections.List\nimport kotlinx.coroutines.launch\n\nfun main() {\n}\n");
  tree.write("src/test/kotlin/com/example/app/MainTest.kt", "package com.example.app\nimport com.example.lib.Fake\n");
  // The Kotlin file lies in a java folder and is read all the same. The group takes its name from
  // the source set, androidTest, not from the language folder below it.
  tree.write("src/androidTest/java/com/example/app/UiTest.kt", "package com.example.app\n");
  // A Groovy build file serves a Kotlin project too. Its external dependency appears on the module
  // although external references are not asked for, which differs from the Java scans.
  tree.write("lib/build.gradle", "dependencies { implementation 'org.x:y:1' }\n");
  tree.write("lib/src/main/kotlin/com/example/lib/Greeter.kt", "package com.example.lib\nclass Greeter\n");
  EXPECT_EQ(scan(Language::Kotlin, tree),
            "module lib path=lib lines=2\n"
            "  -> org.x:y - symbol=org.x:y\n"
            "  package com path=lib/com lines=2\n"
            "    package example path=lib/com/example lines=2\n"
            "      package lib path=lib/com/example/lib lines=2\n"
            "        other Greeter path=lib/com/example/lib/Greeter lines=2\n"
            "module demo path= lines=10\n"
            "  -> lib - symbol=lib\n"
            "  package com path=com lines=7\n"
            "    package example path=com/example lines=7\n"
            "      package app path=com/example/app lines=7\n"
            "        other Main path=com/example/app/Main lines=7\n"
            "          -> lib com::example::lib::Greeter symbol=Greeter\n"
            "  dir test path=test lines=2\n"
            "    package com path=com lines=2\n"
            "      package example path=com/example lines=2\n"
            "        package app path=com/example/app lines=2\n"
            "          other MainTest path=com/example/app/MainTest lines=2\n"
            "            -> lib com::example::lib::Fake symbol=Fake\n"
            "  dir androidTest path=androidTest lines=1\n"
            "    package com path=com lines=1\n"
            "      package example path=com/example lines=1\n"
            "        package app path=com/example/app lines=1\n"
            "          other UiTest path=com/example/app/UiTest lines=1\n");
}

// Of the four files just A.java may remain. The others fall to three separate rules: the ignore
// path, the hidden folder and the test sources, which the default options leave out.
TEST(ScanJavaProjects, WithoutTestsAndWithIgnorePaths) {
  TempTree tree;
  tree.write("pom.xml", "<project><artifactId>solo</artifactId></project>");
  tree.write("src/main/java/a/A.java", "package a;\n");
  tree.write("src/main/java/gen/api/G.java", "package gen.api;\n");
  tree.write("src/main/java/.hidden/H.java", "package h;\n");
  tree.write("src/test/java/a/ATest.java", "package a;\n");
  ScanOptions options;
  // The ignored path matches whole components in the middle of a path, not just from the root.
  // With G.java gone nothing is left below gen, so that package has no block either.
  options.ignore_paths = std::vector<std::string>{"gen/api"};
  ScanResult result = find_jvm_packages(tree.root(), options, Language::Java);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(testing::render_tree(*result, testing::SymbolText::kNamed),
            "module solo path= lines=1\n"
            "  package a path=src/main/java/a lines=1\n"
            "    other A path=src/main/java/a/A lines=1\n");
}

// A folder that cannot be listed costs only what lies below it, with a
// warning naming it.
TEST(ScanJavaProjects, UnreadableFolderIsSkippedWithAWarning) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  TempTree tree;
  tree.write("build.gradle", "");
  tree.write("src/main/java/a/A.java", "package a;\n");
  tree.write("src/main/java/b/B.java", "package b;\n");
  std::filesystem::permissions(tree.path("src/main/java/b"), std::filesystem::perms::none);
  // Has to exist before the scan starts, since the warning is written while the folders are
  // walked.
  testing::LogCapture log("velkor_scanner::java::module_scanner");
  ScanResult result = find_jvm_packages(tree.root(), ScanOptions(), Language::Java);
  // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and the
  // folder would stay locked behind it.
  std::filesystem::permissions(tree.path("src/main/java/b"), std::filesystem::perms::owner_all);
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->front().children.size(), 1u);
  EXPECT_EQ(result->front().children.front().name, "a");
  // Exactly one warning is expected, so a folder visited twice or a second message from a caller
  // would fail here.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines().front(), "WARN Skipping unreadable folder " + tree.path("src/main/java/b").string() +
                                     ": Permission denied");
}

TEST(ScanJavaProjects, SourceFolderLinkedOutOfTheWorkspaceIsNotListed) {
  TempTree tree;
  tree.write("outside/src/main/java/x/Secret.java", "package x;\n");
  tree.write("ws/build.gradle", "");
  // The link's relative target is resolved from the link's own folder, so ws/src leads to
  // outside/src, a sibling of the scanned root.
  tree.link("ws/src", "../outside/src");
  testing::LogCapture log("velkor_scanner::java::module_scanner");
  ScanResult result = find_jvm_packages(tree.path("ws"), ScanOptions(), Language::Java);
  ASSERT_TRUE(result.ok());
  // The project itself stays in the result; just its sources are left out.
  EXPECT_TRUE(result->front().children.empty());
  ASSERT_EQ(log.lines().size(), 1u);
  // The warning names the path through the link, as the workspace sees it, not the place it leads
  // to.
  EXPECT_EQ(log.lines().front(), "WARN Skipping source folder outside the workspace \"" +
                                     tree.path("ws/src/main/java").string() + "\"");
}

// An import of an outside library is kept, without a target, only when
// external references are asked for and it contains a build dependency's
// name (dots for ':' and '-'); Java also keeps that dependency on the project
// only then, Kotlin always.
TEST(ScanJvmProjects, ExternalImportsOnlyWhenAsked) {
  TempTree tree;
  // With dots for ':' and '-', the dependency org.acme-labs:util reads org.acme.labs.util. The
  // import of org.acme.labs.util.Strings contains that name and org.acme.labs.Other does not, so
  // at most one of the two imports in each source file is kept.
  tree.write("pom.xml",
             "<project><artifactId>solo</artifactId><dependencies><dependency>"
             "<groupId>org.acme-labs</groupId><artifactId>util</artifactId>"
             "</dependency></dependencies></project>");
  tree.write("src/main/java/com/acme/App.java",
             "package com.acme;\nimport org.acme.labs.util.Strings;\nimport org.acme.labs.Other;\n");
  tree.write("src/main/kotlin/com/acme/App.kt",
             "package com.acme\nimport org.acme.labs.util.Strings\nimport org.acme.labs.Other\n");
  struct Case {
    Language language;
    bool include_external;
    std::string references;
  };
  // The gap between "->" and "-" is where the target would stand; it is empty because no scanned
  // block holds Strings. The first indent belongs to a reference of the module and the deeper one
  // to a reference of the file three levels below.
  const Case cases[] = {
      {Language::Java, false, ""},
      {Language::Java, true, "  -> org.acme-labs:util - org.acme-labs:util\n        ->  - Strings\n"},
      {Language::Kotlin, false, "  -> org.acme-labs:util - org.acme-labs:util\n"},
      {Language::Kotlin, true, "  -> org.acme-labs:util - org.acme-labs:util\n        ->  - Strings\n"},
  };
  for (const Case& c : cases) {
    ScanOptions options;
    options.include_external = c.include_external;
    ScanResult result = find_jvm_packages(tree.root(), options, c.language);
    ASSERT_TRUE(result.ok()) << result.error();
    // Rendered without the symbol= label that scan asks for, so the expected lines show the bare
    // symbol after the dash.
    std::string references = reference_lines(testing::render_tree(*result));
    EXPECT_EQ(references, c.references) << (c.language == Language::Java ? "Java" : "Kotlin") << " "
                                        << c.include_external;
  }
}

// One project whose Java and Kotlin files declare many packages, some of
// them both: every package is one block holding the files of both
// languages, every line counted once, whatever the number of siblings.
TEST(ScanJvmProjects, BothLanguagesOfAProjectShareTheirPackages) {
  TempTree tree;
  tree.write("build.gradle.kts", "");
  for (int i = 0; i < 24; ++i) {
    const std::string n = std::to_string(i);
    tree.write("src/main/kotlin/com/acme/k" + n + "/K.kt", "package com.acme.k" + n + "\nclass K\n");
    tree.write("src/main/java/com/acme/j" + n + "/J.java", "package com.acme.j" + n + ";\nclass J {}\n");
    // True for 8 of the 24 rounds, from 0 to 21. In those the k package gets a Java file beside
    // its Kotlin one and a Java subpackage, so the two languages have to be merged on more than
    // one level.
    if (i % 3 == 0) {
      tree.write("src/main/java/com/acme/k" + n + "/deep/D.java", "package com.acme.k" + n + ".deep;\nclass D {}\n");
      tree.write("src/main/java/com/acme/k" + n + "/KJ.java", "package com.acme.k" + n + ";\nclass KJ {}\n");
    }
  }
  ScanOptions options;
  ScanResult result = find_jvm_packages(tree.root(), options, JvmSources::kBoth);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->size(), 1u);
  const BuildingBlock& project = result->front();
  // Each file has 2 lines. The 24 rounds write two files each, 96 lines, and the 8 special rounds
  // two more each, 32 lines, so the total is 128.
  EXPECT_EQ(project.lines_of_code, std::optional<std::uint64_t>(2 * 24 * 2 + 2 * 2 * 8));
  ASSERT_EQ(project.children.size(), 1u);  // one com
  ASSERT_EQ(project.children[0].children.size(), 1u);  // one acme
  const BuildingBlock& acme = project.children[0].children[0];
  // One block for each of k0 to k23 and j0 to j23. The deep packages lie inside their k package
  // and do not add to this count.
  EXPECT_EQ(acme.children.size(), 48u);
  // The blocks above acme hold no files of their own, so a line lost or counted twice on the way
  // up would make the two totals differ.
  EXPECT_EQ(acme.lines_of_code, project.lines_of_code);
  std::map<std::string, std::vector<std::string>> packages;
  for (const BuildingBlock& package : acme.children) {
    // Blocks of the same name would fall together under one key here, so the size check below,
    // read with the child count above, shows that the 48 names are distinct and that each package
    // has a child.
    for (const BuildingBlock& child : package.children) packages[package.name].push_back(child.name);
  }
  // Has to come before the lookups, since operator[] adds an empty entry for a name that is not
  // there and would raise the size.
  EXPECT_EQ(packages.size(), 48u);
  // Java holds more lines, so its blocks come first.
  EXPECT_EQ(packages["k3"], (std::vector<std::string>{"KJ", "deep", "K"}));
  // 4 is not a multiple of 3, so k4 has its Kotlin file alone.
  EXPECT_EQ(packages["k4"], (std::vector<std::string>{"K"}));
  EXPECT_EQ(packages["j4"], (std::vector<std::string>{"J"}));
}

// A folder both languages list is walked once, each language taking its
// own files from it; and an import resolves for each language on its own
// terms: "android." is Kotlin's platform, not Java's, even within one
// project where both languages import the same name.
TEST(ScanJvmProjects, EachLanguageTakesItsOwnFilesAndImports) {
  // Both build files are empty, so no dependency is declared, yet app still refers to core. The
  // modules come in the order of the settings script, core before app.
  TempTree tree;
  tree.write("settings.gradle.kts", "include(\":core\", \":app\")\n");
  tree.write("core/build.gradle.kts", "");
  tree.write("core/src/main/java/android/core/View.java", "package android.core;\npublic class View {}\n");
  // A Kotlin file in the java folder shares the package block with View.java. The block keeps the
  // Java form of its path, while the file's own path is in the Kotlin form,
  // core/android/core/Extra.
  tree.write("core/src/main/java/android/core/Extra.kt", "package android.core\nclass Extra\n");
  tree.write("app/build.gradle.kts", "");
  // Both names resolve for Java, also the class that is declared in a Kotlin file. The same import
  // of View in Use.kt gives no reference.
  tree.write("app/src/main/java/app/Main.java",
             "package app;\nimport android.core.View;\nimport android.core.Extra;\nclass Main {}\n");
  tree.write("app/src/main/java/app/Use.kt", "package app\nimport android.core.View\nclass Use\n");
  ScanResult result = find_jvm_packages(tree.root(), ScanOptions(), JvmSources::kBoth);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(testing::render_tree(*result, testing::SymbolText::kNamed),
            "module core path=core lines=4\n"
            "  package android path=core/src/main/java/android lines=4\n"
            "    package core path=core/src/main/java/android/core lines=4\n"
            "      other View path=core/src/main/java/android/core/View lines=2\n"
            "      other Extra path=core/android/core/Extra lines=2\n"
            "module app path=app lines=7\n"
            "  -> core - symbol=core\n"
            "  package app path=app/src/main/java/app lines=7\n"
            "    other Main path=app/src/main/java/app/Main lines=4\n"
            "      -> core android::core::Extra symbol=Extra\n"
            "      -> core android::core::View symbol=View\n"
            "    other Use path=app/app/Use lines=3\n");
}

TEST(PathStartsWithComponents, ComponentWise) {
  EXPECT_TRUE(path_starts_with_components("app/src", "app"));
  // As plain text "application/src" does start with "app", but its first component is a different
  // one.
  EXPECT_FALSE(path_starts_with_components("application/src", "app"));
  // The root project has an empty path, which has no components that could differ and so holds for
  // this path as well.
  EXPECT_TRUE(path_starts_with_components("src", ""));
}

}  // namespace
}  // namespace velkor::scanner::jvm
