// The JVM fixture workspaces under tests/fixtures/jvm_*, scanned whole.

#include <gtest/gtest.h>

#include "scanner/jvm/package_finders.h"
#include "scanner/testing/tree_text.h"

namespace velkor::scanner::jvm {
namespace {

std::string scan_fixture(const char* name, Language language) {
  ScanOptions options;
  options.include_tests = true;
  ScanResult result = find_jvm_packages(std::filesystem::path(VELKOR_FIXTURES) / name, options, language);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  return result.ok() ? testing::render_tree(*result, testing::SymbolText::kNamed) : std::string();
}

// The root project is "shop" (its settings name) with its own sources; the
// include list spans lines; gson stays outside though projects declare
// com.shop packages; Broken.kt does not parse and still counts.
TEST(JvmFixtures, GradleKotlinDsl) {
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

}  // namespace
}  // namespace velkor::scanner::jvm
