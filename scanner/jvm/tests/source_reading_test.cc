// Java and Kotlin source files: packages, imports, line counts, and the
// resolution of imports to workspace projects.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scanner/jvm/import_resolution.h"
#include "scanner/jvm/java_source.h"
#include "scanner/jvm/kotlin_source.h"

namespace velkor::scanner::jvm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only the absence of an exception is checked, so a query that does not fit its linked grammar
// shows up here on its own and not just as a wrong parse result elsewhere.
TEST(SourceQueries, CompileAgainstTheLinkedGrammars) {
  EXPECT_NO_THROW(compile_java_queries());
  EXPECT_NO_THROW(compile_kotlin_queries());
}

// Imports come back sorted, not in source order. The spaced-out name is joined to
// com.acme.core.Foo, the wildcard leaves its package, the static import gives both class and
// member, and Single, which has no package, is dropped. java.util.List stays, as platform imports
// are not filtered at this stage.
TEST(ParseJavaSource, PackageAndImports) {
  JavaFileInfo info = parse_java_source(
      "package com.acme.app;\n"
      "import java.util.List;\n"
      "import com . acme . core\n .Foo;\n"
      "import com.acme.core.*;\n"
      "import static com.acme.core.Util.run;\n"
      "import Single;\n"
      "class App {}\n");
  EXPECT_EQ(info.package_name, "com.acme.app");
  EXPECT_THAT(info.imports, ElementsAre("com.acme.core", "com.acme.core.Foo", "com.acme.core.Util",
                                        "com.acme.core.Util.run", "java.util.List"));
  EXPECT_EQ(parse_java_source("package app;").package_name, "app");
  EXPECT_EQ(parse_java_source("class A {}").package_name, "default");
  JavaFileInfo broken = parse_java_source("package a.b;\nimport x.y.Z;\nclass {{{ ((( ");
  EXPECT_EQ(broken.package_name, "a.b");
  EXPECT_THAT(broken.imports, ElementsAre("x.y.Z"));
}

// The loop makes a name of 301 segments. Such a package falls back to "default" and such an import
// is dropped, while b.c.D after it is still read.
TEST(ParseJvmSources, NamesTooDeepAreNotRead) {
  std::string deep = "a";
  for (int i = 0; i < 300; ++i) deep += ".a";
  JavaFileInfo java = parse_java_source("package " + deep + ";\nimport " + deep + ".X;\nimport b.c.D;\n");
  EXPECT_EQ(java.package_name, "default");
  EXPECT_THAT(java.imports, ElementsAre("b.c.D"));
  std::optional<KotlinFileInfo> kotlin = parse_kotlin_source("package " + deep + "\nimport " + deep + ".X\n");
  ASSERT_TRUE(kotlin);
  EXPECT_EQ(kotlin->package_name, "default");
  EXPECT_THAT(kotlin->imports, IsEmpty());
}

// The 80000 unclosed parentheses after the imports must neither lose the package and import nor,
// for Kotlin, make the parse return nothing.
TEST(ParseJvmSources, WideErrorNodesAreReadAround) {
  std::string tail(80000, '(');
  JavaFileInfo java = parse_java_source("package a.b;\nimport c.D;\nx" + tail);
  EXPECT_EQ(java.package_name, "a.b");
  EXPECT_THAT(java.imports, ElementsAre("c.D"));
  std::optional<KotlinFileInfo> kotlin = parse_kotlin_source("package a.b\nimport c.D\nx" + tail);
  ASSERT_TRUE(kotlin);
  EXPECT_EQ(kotlin->package_name, "a.b");
  EXPECT_THAT(kotlin->imports, ElementsAre("c.D"));
}

TEST(CountJavaCodeLines, CommentsAndShortLines) {
  struct Case {
    const char* text;
    std::uint64_t want;
  };
  // What a line begins with decides. Code after a block comment closed on the same line gives 0,
  // while a block comment opened after code goes unnoticed, so all three lines of that case count.
  // A final newline adds no line: "a\n" gives 1.
  const Case cases[] = {
      {"}", 1},
      {"{}", 1},
      {"\n", 0},
      {"// x", 0},
      {"/** doc\n * more\n */\nint x;", 1},
      {"/* a */ int x;", 0},
      {"int x; /* a\nint y;\n*/", 3},
      {"a\r\nb", 2},
      {"a\n", 1},
      {"", 0},
      {"\u00a0\u3000int x;\u00a0", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(count_java_code_lines(c.text), c.want) << c.text;
}

// The alias is discarded and com.example.Foo kept. The order is by character code, so the
// upper-case Foo sorts before core.
TEST(ParseKotlinSource, PackageAndImports) {
  std::optional<KotlinFileInfo> info = parse_kotlin_source(
      "package com.example.app\n\n"
      "import com.example.core.Bar\n"
      "import com.example.util.*\n"
      "import com.example.Foo as Baz\n"
      "import kotlinx.coroutines.launch\n\n"
      "class A { val x = 1 }\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->package_name, "com.example.app");
  EXPECT_THAT(info->imports, ElementsAre("com.example.Foo", "com.example.core.Bar", "com.example.util",
                                         "kotlinx.coroutines.launch"));
  std::optional<KotlinFileInfo> bare = parse_kotlin_source("fun main() {}\n");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->package_name, "default");
  EXPECT_THAT(bare->imports, IsEmpty());
}

TEST(CountKotlinCodeLines, BlankAndLineComments) {
  // The three lines counted are the brace, the block comment opener and the function. Unlike the
  // Java count, an opened block comment neither drops its own line nor hides what follows.
  EXPECT_EQ(count_kotlin_code_lines("}\n\n   \n  // c\n/* open\nfun a() = 1"), 3u);
  EXPECT_EQ(count_kotlin_code_lines(""), 0u);
}

// Prefixes match whole segments: javafx, kotlinx and androidx begin with the letters of java,
// kotlin and android but must not count as platform imports.
TEST(PlatformImports, JavaAndKotlinPrefixes) {
  for (const char* import : {"java.util.List", "javax.inject.Inject", "sun.misc.Unsafe", "com.sun.net.Foo", "jdk.internal.Bar"}) {
    EXPECT_TRUE(is_java_platform_import(import)) << import;
  }
  EXPECT_FALSE(is_java_platform_import("javafx.scene.Node"));
  for (const char* import : {"kotlin.collections.List", "java.io.File", "javax.inject.Inject", "android.os.Bundle"}) {
    EXPECT_TRUE(is_kotlin_platform_import(import)) << import;
  }
  EXPECT_FALSE(is_kotlin_platform_import("kotlinx.coroutines.launch"));
  EXPECT_FALSE(is_kotlin_platform_import("androidx.core.view.ViewCompat"));
}

TEST(ResolveJvmImport, DeclaredPackagesOnly) {
  ImportTables tables;
  tables.project_names = {"app", "core", "libs/util"};
  tables.claim("com.acme.core", "core");
  tables.claim("com.acme.core", "app");  // the first claim stays
  tables.claim("com.acme.core.impl", "app");
  tables.claim("app", "app");
  // Comes after project_names is filled, since it indexes those names. Claims may be made before
  // it, as here, or after it, as in the next test.
  tables.index_project_names();
  struct Case {
    const char* import;
    std::optional<std::string> target;
    std::string symbol;
    std::string module_path;
  };
  // The longest claimed package wins, com.acme.core.impl over com.acme.core, and a match ends at a
  // segment, so corelib is not core. The symbol is the last segment if it looks like a class:
  // Util.run gives none. The name libs/util spans two segments, so no single segment of
  // org.libs.util.X equals it.
  const Case cases[] = {
      {"com.acme.core.Util", "core", "Util", "com::acme::core::Util"},
      {"com.acme.core", "core", "", "com::acme::core"},
      {"com.acme.core.impl.Helper", "app", "Helper", "com::acme::core::impl::Helper"},
      {"com.acme.core.Util.run", "core", "", "com::acme::core::Util::run"},
      {"app.Main", "app", "Main", "app::Main"},
      // A shared first segment claims nothing.
      {"com.acme.Other", std::nullopt, "", ""},
      {"com.google.gson.Gson", std::nullopt, "", ""},
      {"com.acme.corelib.X", std::nullopt, "", ""},
      // No declared package matches: a whole segment naming a project.
      {"org.other.core.Thing", "core", "Thing", "org::other::core::Thing"},
      {"org.libs.util.X", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    std::optional<DependencyReference> reference = resolve_jvm_import(c.import, tables);
    ASSERT_EQ(reference.has_value(), c.target.has_value()) << c.import;
    if (!reference) continue;
    EXPECT_EQ(reference->target, *c.target) << c.import;
    EXPECT_EQ(reference->symbol, c.symbol) << c.import;
    EXPECT_EQ(reference->module_path, c.module_path) << c.import;
  }
}

// The importing project's own files first (a test helper, a member below
// one, a test fixture the scan does not read), then the longest package:
// another project's claim, or one only the importer declares.
TEST(ResolveJvmImport, OwnFilesFirstThenLongestPackage) {
  ImportTables tables;
  tables.project_names = {"lib", "it", "support", "tls"};
  tables.index_project_names();
  tables.claim("org.lib", "lib");
  tables.claim("org.libusage", "it");  // a test-only project whose main folder is src
  tables.claim("org.lib.tls", "tls");
  // own_sources runs parallel to project_names. Three entries for four projects leave tls, index
  // 3, past the end, while the project at index 1 has an empty entry.
  tables.own_sources.resize(3);
  tables.own_sources[0].classes = {"org.lib.Api", "org.libusage.Helper"};
  tables.own_sources[0].packages = {"org.lib", "org.libusage", "org.libusage.examples"};
  tables.own_sources[0].unscanned_classes = {"org.libusage.Fixture"};
  tables.own_sources[2].classes = {"org.lib.SupportUtil"};
  tables.own_sources[2].packages = {"org.lib", "org.support.testing"};
  constexpr std::size_t lib = 0, support = 2, tls = 3;
  struct Case {
    std::size_t importer;
    const char* import;
    std::optional<std::string> target;
  };
  // For importer lib, Helper is among its own classes and beats the other project's claim;
  // Helper.Inner matches through its prefix; Fixture is its own but unscanned, so nothing is
  // returned and the claim is not used; Other is no known class, so the claim on org.libusage
  // decides. Only the importer's own classes are consulted, so tls importing SupportUtil gets lib,
  // which claimed org.lib.
  const Case cases[] = {
      {lib, "org.libusage.Helper", "lib"},
      {lib, "org.libusage.Helper.Inner", "lib"},
      {lib, "org.libusage.Fixture", std::nullopt},  // its own, but not in the tree
      {lib, "org.libusage.Other", "it"},             // no file of its own: the claim
      {lib, "org.libusage.examples.Case", "lib"},    // a longer package only lib declares
      {support, "org.lib.Api", "lib"},               // a package split over two projects
      {support, "org.lib.SupportUtil", "support"},
      {support, "org.lib.tls.Held", "tls"},
      {support, "org.support.testing.Util", "support"},
      {tls, "org.lib.SupportUtil", "lib"},  // no own sources recorded: claims only
      {kNoImportingProject, "org.libusage.Helper", "it"},
  };
  for (const Case& c : cases) {
    std::optional<DependencyReference> reference = resolve_jvm_import(c.import, tables, c.importer);
    ASSERT_EQ(reference.has_value(), c.target.has_value()) << c.import << " from " << c.importer;
    if (!reference) continue;
    EXPECT_EQ(reference->target, *c.target) << c.import << " from " << c.importer;
    std::string module_path = c.import;
    for (std::size_t at = module_path.find('.'); at != std::string::npos; at = module_path.find('.', at)) {
      module_path.replace(at, 1, "::");
    }
    EXPECT_EQ(reference->module_path, module_path) << c.import;
  }
}

TEST(ResolveJvmImport, ExternalOnlyWhenKept) {
  ImportTables tables;
  // The hyphen and the colon both match a dot in the import, so org.acme.labs.util.Strings belongs
  // to this artifact and org.acme.labs.Other does not.
  tables.external_names = {"org.acme-labs:util"};
  EXPECT_FALSE(resolve_jvm_import("org.acme.labs.util.Strings", tables));
  tables.keep_external = true;
  std::optional<DependencyReference> reference = resolve_jvm_import("org.acme.labs.util.Strings", tables);
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->target, "");
  EXPECT_EQ(reference->symbol, "Strings");
  EXPECT_EQ(reference->module_path, std::nullopt);
  EXPECT_FALSE(resolve_jvm_import("org.acme.labs.Other", tables));
}

// The last segment has to start with an upper-case letter and follow a dot. Ä takes two bytes in
// UTF-8, so an ASCII test of the first byte would miss it.
TEST(ImportedClassName, UpperCaseLastSegment) {
  EXPECT_EQ(imported_class_name("a.b.Foo"), "Foo");
  EXPECT_EQ(imported_class_name("a.b.formatDate"), "");
  EXPECT_EQ(imported_class_name("a.b.Ärger"), "Ärger");
  EXPECT_EQ(imported_class_name("Foo"), "");
  EXPECT_EQ(imported_class_name("a."), "");
}

}  // namespace
}  // namespace velkor::scanner::jvm
