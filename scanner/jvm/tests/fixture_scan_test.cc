// The JVM fixture workspaces under tests/fixtures/jvm_*, scanned whole.

#include <gtest/gtest.h>

#include "scanner/jvm/package_finders.h"
#include "scanner/testing/tree_text.h"

namespace velkor::scanner::jvm {
namespace {

// Scans one fixture folder and gives the found tree as indented text. The tests compare that text
// whole, so the order of siblings, the line totals and the paths all count, not just which blocks
// exist. In a reference line the target project comes first, then the path inside it, or "-" when
// the project itself is meant, then the symbol.
std::string scan_fixture(const char* name, JvmSources sources) {
  ScanOptions options;
  // The expected trees hold test sources such as AppTest and ControllerTest and add their lines to
  // the totals, so the scan has to take them in.
  options.include_tests = true;
  ScanResult result = find_jvm_packages(std::filesystem::path(VELKOR_FIXTURES) / name, options, sources);
  // gtest's ASSERT_TRUE returns without a value and so cannot stand in a function that returns a
  // string. The check is therefore EXPECT_TRUE, which records the scan's error and lets the code
  // run on to the next line with a failed result.
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  // The result is read only when the scan succeeded. A failed scan gives an empty string, which
  // equals none of the expected trees, so the caller's comparison fails as well, after the error
  // has been reported.
  return result.ok() ? testing::render_tree(*result, testing::SymbolText::kNamed) : std::string();
}

// For the tests of one language. No Language value maps to kBoth, so a test that scans both
// languages at once calls the other overload with JvmSources::kBoth.
std::string scan_fixture(const char* name, Language language) { return scan_fixture(name, jvm_sources_of(language)); }

// The root project is "shop" (its settings name) with its own sources; the
// include list spans lines; gson stays outside though projects declare
// com.shop packages; Broken.kt does not parse and still counts.
TEST(JvmFixtures, GradleKotlinDsl) {
  // Kotlin package paths are made of the project and the package name, without the source folder:
  // app/com/shop/app. The tests of app stand in a "dir test" block with a package tree of their
  // own, whose paths start at app/com again and not at app/test; the 19 lines of app are 10 of
  // main and 9 of test sources. The root project has an empty path, so its package path is just
  // com/shop. Broken counts 5 lines and its import of Store still resolves. The references between
  // core and data form a cycle, and both directions are kept.
  EXPECT_EQ(scan_fixture("jvm_gradle_kotlin_dsl", Language::Kotlin),
            "module app path=app lines=19\n"
            "  -> core - symbol=core\n"
            "  -> com.google.code.gson:gson - symbol=com.google.code.gson:gson\n"
            "  -> data - symbol=data\n"
            "  package com path=app/com lines=10\n"
            "    package shop path=app/com/shop lines=10\n"
            "      package app path=app/com/shop/app lines=10\n"
            "        other App path=app/com/shop/app/App lines=10\n"
            "          -> core com::shop::core::Cart symbol=Cart\n"
            "  dir test path=app/test lines=9\n"
            "    package com path=app/com lines=9\n"
            "      package shop path=app/com/shop lines=9\n"
            "        package app path=app/com/shop/app lines=9\n"
            "          other AppTest path=app/com/shop/app/AppTest lines=9\n"
            "            -> data com::shop::data::Fixtures symbol=Fixtures\n"
            "module core path=core lines=10\n"
            "  -> data - symbol=data\n"
            "  package com path=core/com lines=10\n"
            "    package shop path=core/com/shop lines=10\n"
            "      package core path=core/com/shop/core lines=10\n"
            "        other Broken path=core/com/shop/core/Broken lines=5\n"
            "          -> data com::shop::data::Store symbol=Store\n"
            "        other Cart path=core/com/shop/core/Cart lines=5\n"
            "          -> data com::shop::data::Store symbol=Store\n"
            "module data path=data lines=9\n"
            "  -> core - symbol=core\n"
            "  package com path=data/com lines=9\n"
            "    package shop path=data/com/shop lines=9\n"
            "      package data path=data/com/shop/data lines=9\n"
            "        other Fixtures path=data/com/shop/data/Fixtures lines=4\n"
            "        other Store path=data/com/shop/data/Store lines=5\n"
            "          -> core com::shop::core::Cart symbol=Cart\n"
            "module shop path= lines=5\n"
            "  -> app - symbol=app\n"
            "  package com path=com lines=5\n"
            "    package shop path=com/shop lines=5\n"
            "      other Launcher path=com/shop/Launcher lines=5\n"
            "        -> app com::shop::app::App symbol=App\n");
}

// The commented-out and the absolute module are left out; test sources join
// the main package tree.
TEST(JvmFixtures, MavenMultiModule) {
  // Java package paths, unlike Kotlin's, keep the source folder: core/src/main/java/com. The
  // joined test sources take main paths too, so ControllerTest is listed under web/src/main/java,
  // and the 14 lines of web are 7 for Controller and 7 for its test. Account and Ledger import
  // each other inside core; such references within one project are kept at the files, while the
  // core module itself lists none. No block with an empty path is expected here, so the root adds
  // no module of its own.
  EXPECT_EQ(scan_fixture("jvm_maven_multi", Language::Java),
            "module core path=core lines=11\n"
            "  package com path=core/src/main/java/com lines=11\n"
            "    package bank path=core/src/main/java/com/bank lines=11\n"
            "      package core path=core/src/main/java/com/bank/core lines=11\n"
            "        other Account path=core/src/main/java/com/bank/core/Account lines=6\n"
            "          -> core com::bank::core::audit::Ledger symbol=Ledger\n"
            "        package audit path=core/src/main/java/com/bank/core/audit lines=5\n"
            "          other Ledger path=core/src/main/java/com/bank/core/audit/Ledger lines=5\n"
            "            -> core com::bank::core::Account symbol=Account\n"
            "module web path=web lines=14\n"
            "  -> core - symbol=core\n"
            "  package com path=web/src/main/java/com lines=14\n"
            "    package bank path=web/src/main/java/com/bank lines=14\n"
            "      package web path=web/src/main/java/com/bank/web lines=14\n"
            "        other Controller path=web/src/main/java/com/bank/web/Controller lines=7\n"
            "          -> core com::bank::core::Account symbol=Account\n"
            "        other ControllerTest path=web/src/main/java/com/bank/web/ControllerTest lines=7\n"
            "          -> core com::bank::core::audit::Ledger symbol=Ledger\n");
}

// Both languages read the Groovy settings script; tools has only a "src"
// folder, so its test below it is listed once.
TEST(JvmFixtures, GroovyBuildWithJavaAndKotlin) {
  // In the Java scan lib has only Api's 5 lines, as its Kotlin files are not read. The source
  // folder of tools is src, so its package path is tools/src/org, and its 8 lines are Tool's 5 and
  // ToolTest's 3; a test counted twice would make them 11. No outside dependency is listed for any
  // project here, unlike in the Kotlin scan below.
  EXPECT_EQ(scan_fixture("jvm_groovy_mixed", Language::Java),
            "module app path=app lines=18\n"
            "  -> lib - symbol=lib\n"
            "  -> tools - symbol=tools\n"
            "  package org path=app/src/main/java/org lines=18\n"
            "    package mixed path=app/src/main/java/org/mixed lines=18\n"
            "      package app path=app/src/main/java/org/mixed/app lines=18\n"
            "        other Main path=app/src/main/java/org/mixed/app/Main lines=9\n"
            "          -> lib org::mixed::lib::Api symbol=Api\n"
            "        other MainTest path=app/src/main/java/org/mixed/app/MainTest lines=9\n"
            "          -> tools org::mixed::tools::Tool symbol=Tool\n"
            "module lib path=lib lines=5\n"
            "  package org path=lib/src/main/java/org lines=5\n"
            "    package mixed path=lib/src/main/java/org/mixed lines=5\n"
            "      package lib path=lib/src/main/java/org/mixed/lib lines=5\n"
            "        other Api path=lib/src/main/java/org/mixed/lib/Api lines=5\n"
            "module tools path=tools lines=8\n"
            "  -> lib - symbol=lib\n"
            "  package org path=tools/src/org lines=8\n"
            "    package mixed path=tools/src/org/mixed lines=8\n"
            "      package tools path=tools/src/org/mixed/tools lines=8\n"
            "        other Tool path=tools/src/org/mixed/tools/Tool lines=5\n"
            "          -> lib org::mixed::lib::Api symbol=Api\n"
            "        other ToolTest path=tools/src/org/mixed/tools/ToolTest lines=3\n");
  // The same workspace read for Kotlin: app and tools have no Kotlin files, yet they stay in the
  // tree with 0 lines and their references. Outside dependencies appear as group:name without a
  // version. lib now counts 7 lines, 3 for Helper and 4 for Text, and Api is absent.
  EXPECT_EQ(scan_fixture("jvm_groovy_mixed", Language::Kotlin),
            "module app path=app lines=0\n"
            "  -> lib - symbol=lib\n"
            "  -> org.apache.commons:commons-lang3 - symbol=org.apache.commons:commons-lang3\n"
            "module lib path=lib lines=7\n"
            "  -> org.jetbrains.kotlin:kotlin-stdlib - symbol=org.jetbrains.kotlin:kotlin-stdlib\n"
            "  package org path=lib/org lines=7\n"
            "    package mixed path=lib/org/mixed lines=7\n"
            "      package lib path=lib/org/mixed/lib lines=7\n"
            "        other Helper path=lib/org/mixed/lib/Helper lines=3\n"
            "          -> lib org::mixed::lib::util::Text symbol=Text\n"
            "        package util path=lib/org/mixed/lib/util lines=4\n"
            "          other Text path=lib/org/mixed/lib/util/Text lines=4\n"
            "module tools path=tools lines=0\n"
            "  -> lib - symbol=lib\n");
}

// Scanned as one build of both languages: each project once; lib holds its
// Java and Kotlin files in one package block (Kotlin, with more lines,
// leads); the Java main sources' imports resolve as before.
TEST(JvmFixtures, GroovyBuildScannedOnceWithBothLanguages) {
  // The references of app are those of the two scans above joined, with lib listed once although
  // both have it. The 12 lines of lib are 7 of Kotlin and 5 of Java. Since Kotlin leads, the
  // merged package blocks take its paths (lib/org/mixed/lib) and its children come first, but Api
  // keeps the Java path under lib/src/main/java. app and tools keep their Java totals of 18 and 8,
  // as Kotlin adds nothing to them.
  EXPECT_EQ(scan_fixture("jvm_groovy_mixed", JvmSources::kBoth),
            "module app path=app lines=18\n"
            "  -> lib - symbol=lib\n"
            "  -> org.apache.commons:commons-lang3 - symbol=org.apache.commons:commons-lang3\n"
            "  -> tools - symbol=tools\n"
            "  package org path=app/src/main/java/org lines=18\n"
            "    package mixed path=app/src/main/java/org/mixed lines=18\n"
            "      package app path=app/src/main/java/org/mixed/app lines=18\n"
            "        other Main path=app/src/main/java/org/mixed/app/Main lines=9\n"
            "          -> lib org::mixed::lib::Api symbol=Api\n"
            "        other MainTest path=app/src/main/java/org/mixed/app/MainTest lines=9\n"
            "          -> tools org::mixed::tools::Tool symbol=Tool\n"
            "module lib path=lib lines=12\n"
            "  -> org.jetbrains.kotlin:kotlin-stdlib - symbol=org.jetbrains.kotlin:kotlin-stdlib\n"
            "  package org path=lib/org lines=12\n"
            "    package mixed path=lib/org/mixed lines=12\n"
            "      package lib path=lib/org/mixed/lib lines=12\n"
            "        other Helper path=lib/org/mixed/lib/Helper lines=3\n"
            "          -> lib org::mixed::lib::util::Text symbol=Text\n"
            "        package util path=lib/org/mixed/lib/util lines=4\n"
            "          other Text path=lib/org/mixed/lib/util/Text lines=4\n"
            "        other Api path=lib/src/main/java/org/mixed/lib/Api lines=5\n"
            "module tools path=tools lines=8\n"
            "  -> lib - symbol=lib\n"
            "  package org path=tools/src/org lines=8\n"
            "    package mixed path=tools/src/org/mixed lines=8\n"
            "      package tools path=tools/src/org/mixed/tools lines=8\n"
            "        other Tool path=tools/src/org/mixed/tools/Tool lines=5\n"
            "          -> lib org::mixed::lib::Api symbol=Api\n"
            "        other ToolTest path=tools/src/org/mixed/tools/ToolTest lines=3\n");
}

// Java and Kotlin files import each other across projects: api's Java
// Client imports core's Kotlin Engine, core's Kotlin Engine imports api's
// Java Client, cli's Kotlin Main imports core's Java Legacy. core's package
// com.acme.core is declared by files of both languages.
TEST(JvmFixtures, JavaAndKotlinInOneBuild) {
  // Here Java leads in core, with 6 lines of Legacy against 5 of Engine, so the shared package
  // blocks take the Java path while Engine keeps core/com/acme/core/Engine. This is the reverse of
  // lib in the test above. In api the test stays apart in its "dir test" block, so the package com
  // appears twice, with 8 and 5 lines, and the module has 13. core and api refer to each other,
  // and both references are expected.
  EXPECT_EQ(scan_fixture("jvm_java_kotlin", JvmSources::kBoth),
            "module core path=core lines=11\n"
            "  -> api - symbol=api\n"
            "  package com path=core/src/main/java/com lines=11\n"
            "    package acme path=core/src/main/java/com/acme lines=11\n"
            "      package core path=core/src/main/java/com/acme/core lines=11\n"
            "        other Legacy path=core/src/main/java/com/acme/core/Legacy lines=6\n"
            "        other Engine path=core/com/acme/core/Engine lines=5\n"
            "          -> api com::acme::api::Client symbol=Client\n"
            "module api path=api lines=13\n"
            "  -> core - symbol=core\n"
            "  package com path=api/src/main/java/com lines=8\n"
            "    package acme path=api/src/main/java/com/acme lines=8\n"
            "      package api path=api/src/main/java/com/acme/api lines=8\n"
            "        other Client path=api/src/main/java/com/acme/api/Client lines=8\n"
            "          -> core com::acme::core::Engine symbol=Engine\n"
            "  dir test path=api/test lines=5\n"
            "    package com path=api/com lines=5\n"
            "      package acme path=api/com/acme lines=5\n"
            "        package api path=api/com/acme/api lines=5\n"
            "          other ClientTest path=api/com/acme/api/ClientTest lines=5\n"
            "module cli path=cli lines=6\n"
            "  -> api - symbol=api\n"
            "  -> core - symbol=core\n"
            "  package com path=cli/com lines=6\n"
            "    package acme path=cli/com/acme lines=6\n"
            "      package cli path=cli/com/acme/cli lines=6\n"
            "        other Main path=cli/com/acme/cli/Main lines=6\n"
            "          -> api com::acme::api::Client symbol=Client\n"
            "          -> core com::acme::core::Legacy symbol=Legacy\n");
}

// lib's tests import their own helper (a test-only package that it, whose
// main folder is src, declares too) and a test fixture that the scan does
// not read; support's test imports its own SupportUtil of the package
// org.lib that lib claims, and lib's Api of that package.
TEST(JvmFixtures, OwnFilesFirst) {
  // The package org.lib is declared in both lib and support, so the package alone cannot settle
  // which project an import means: SupportUtilTest must reach Api in lib and SupportUtil in
  // support. In the same way ApiTest must find Helper in lib, although the project it declares
  // org.libusage too. The import of the unread fixture leaves no reference line, so ApiTest has
  // just one. The totals include the tests: lib has 6 + 8 + 5 = 19 lines and support 6 + 8 = 14.
  EXPECT_EQ(scan_fixture("jvm_own_packages", Language::Java),
            "module lib path=lib lines=19\n"
            "  package org path=lib/src/main/java/org lines=19\n"
            "    package lib path=lib/src/main/java/org/lib lines=14\n"
            "      other Api path=lib/src/main/java/org/lib/Api lines=6\n"
            "      other ApiTest path=lib/src/main/java/org/lib/ApiTest lines=8\n"
            "        -> lib org::libusage::Helper symbol=Helper\n"
            "    package libusage path=lib/src/main/java/org/libusage lines=5\n"
            "      other Helper path=lib/src/main/java/org/libusage/Helper lines=5\n"
            "module it path=it lines=7\n"
            "  -> lib - symbol=lib\n"
            "  package org path=it/src/org lines=7\n"
            "    package libusage path=it/src/org/libusage lines=7\n"
            "      other ItTest path=it/src/org/libusage/ItTest lines=7\n"
            "        -> lib org::lib::Api symbol=Api\n"
            "module support path=support lines=14\n"
            "  -> lib - symbol=lib\n"
            "  package org path=support/src/main/java/org lines=14\n"
            "    package lib path=support/src/main/java/org/lib lines=14\n"
            "      other SupportUtil path=support/src/main/java/org/lib/SupportUtil lines=6\n"
            "      other SupportUtilTest path=support/src/main/java/org/lib/SupportUtilTest lines=8\n"
            "        -> lib org::lib::Api symbol=Api\n"
            "        -> support org::lib::SupportUtil symbol=SupportUtil\n");
}

}  // namespace
}  // namespace velkor::scanner::jvm
