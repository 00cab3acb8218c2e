// One C# source file: namespaces, using directives, lines of code, and the
// owners the usings resolve to.

#include <gtest/gtest.h>

#include "scanner/csharp/source_file.h"

namespace velkor::scanner::csharp {
namespace {

using Usings = std::set<std::string>;

// The file's namespace is its first declaration, block or file-scoped.
TEST(CSharpSource, FirstNamespaceBlockOrFileScoped) {
  EXPECT_EQ(parse_csharp_source("namespace MyCo.Api;\nclass A {}\n").namespace_name, "MyCo.Api");
  CSharpSource nested = parse_csharp_source("namespace MyCo { namespace Api { class A {} } }\n");
  EXPECT_EQ(nested.namespace_name, "MyCo");
  EXPECT_EQ(nested.declared_namespaces, (std::vector<std::string>{"MyCo", "Api"}));
  EXPECT_EQ(parse_csharp_source("class A {}\n").namespace_name, "default");
  EXPECT_EQ(parse_csharp_source("namespace MyCo\n    .Data { }\n").namespace_name, "MyCo.Data");
}

// Every form of using directive, in namespace bodies and preprocessor
// blocks too.
TEST(CSharpSource, UsingFormsGiveTheNamespaceTheyBringIn) {
  CSharpSource source = parse_csharp_source(
      "global using MyCo.Core;\n"
      "using Json = Newtonsoft.Json;\n"
      "using static MyCo.Core.Guard;\n"
      "using System;\n"
      "using MyCo.Core;\n"
      "#if DEBUG\n"
      "using MyCo.Diagnostics;\n"
      "#endif\n"
      "namespace MyCo.Api { using MyCo.Data; namespace Inner { using MyCo.Deep; class C {} } }\n");
  EXPECT_EQ(source.usings, (Usings{"MyCo.Core", "MyCo.Core.Guard", "MyCo.Data", "MyCo.Deep", "MyCo.Diagnostics",
                                   "Newtonsoft.Json", "System"}));
  EXPECT_EQ(source.declared_namespaces, (std::vector<std::string>{"MyCo.Api", "Inner"}));
}

// Lines of code as the counter sees them.
TEST(CSharpLines, CommentsAndBlankLinesDoNotCount) {
  EXPECT_EQ(count_csharp_lines("using A;\n\n// note\n/* one\n two\n three */\n}\n"), 2u);
  // A block comment after code does not hide the next line.
  EXPECT_EQ(count_csharp_lines("int x; /* note\nmore */\n"), 2u);
  EXPECT_EQ(count_csharp_lines("/* a */ int y;\r\nint z;"), 1u);
  EXPECT_EQ(count_csharp_lines(""), 0u);
}

// Owners are the namespaces projects declare; the framework's are never
// owned, and a prefix counts only at a ".".
TEST(CSharpOwners, LongestDeclaredNamespaceAtADotBoundary) {
  NamespaceOwners owners;
  add_namespace_owners({"MyCo", "System.Web", "Microsoft.Foo", "MicrosoftFoo", "default"}, "Core", owners);
  add_namespace_owners({"MyCo.Api", "MyCo"}, "Api", owners);
  EXPECT_EQ(owners, (NamespaceOwners{{"MyCo", "Core"}, {"MyCo.Api", "Api"}, {"MicrosoftFoo", "Core"}}));

  EXPECT_EQ(namespace_owner("MyCo.Api.Models", owners), "Api");
  // MyCo.Api is no prefix of MyCo.ApiTools, so the owner is MyCo's.
  EXPECT_EQ(namespace_owner("MyCo.ApiTools", owners), "Core");
  EXPECT_EQ(namespace_owner("MyCo.Data", owners), "Core");
  EXPECT_EQ(namespace_owner("MyCorp.Data", owners), std::nullopt);
  EXPECT_EQ(namespace_owner("Newtonsoft.Json", owners), std::nullopt);
  EXPECT_EQ(namespace_owner("System.MyCo", owners), std::nullopt);
}

// A using no project declares is outside the workspace, even when a
// segment of it is a project's name; kept only when asked for, without an
// owner or a module path. System stays left out either way.
TEST(CSharpOwners, OnlyWorkspaceNamespacesGiveReferences) {
  NamespaceOwners owners = {{"MyCo", "Core"}, {"MyCo.Api", "Api"}, {"Contoso.Payments", "Payments"}};
  const std::set<std::string> usings = {"MyCo.Api.Models", "MyCo.Core.internals", "Newtonsoft.Json",
                                        "System.Linq",     "SystemX.Tools",       "Payments.Client"};
  std::vector<DependencyReference> references = csharp_using_references(usings, owners, false);
  ASSERT_EQ(references.size(), 2u);
  EXPECT_EQ(references[0], DependencyReference("Api", "MyCo::Api::Models", "Models"));
  EXPECT_EQ(references[1], DependencyReference("Core", "MyCo::Core::internals", ""));

  EXPECT_EQ(csharp_using_references(usings, owners, true),
            (std::vector<DependencyReference>{DependencyReference("Api", "MyCo::Api::Models", "Models"),
                                              DependencyReference("Core", "MyCo::Core::internals", ""),
                                              DependencyReference("", std::nullopt, "Json"),
                                              DependencyReference("", std::nullopt, "Client"),
                                              DependencyReference("", std::nullopt, "Tools")}));
}

TEST(CSharpSource, DeepNestingIsReadWithoutRecursion) {
  // Namespaces nested thousands deep and a long qualified name: every level
  // is visited once, from an explicit stack.
  std::string source = "using A";
  for (int i = 0; i < 5000; ++i) source += ".B";
  source += ";\n";
  for (int i = 0; i < 3000; ++i) source += "namespace N { using U;\n";
  for (int i = 0; i < 3000; ++i) source += "}";
  CSharpSource parsed = parse_csharp_source(source);
  EXPECT_EQ(parsed.usings.size(), 2u);
  EXPECT_EQ(parsed.namespace_name, "N");
  EXPECT_EQ(parsed.declared_namespaces.size(), 3000u);
}

}  // namespace
}  // namespace velkor::scanner::csharp
