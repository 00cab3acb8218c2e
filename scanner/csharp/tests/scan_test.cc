// C# workspaces scanned whole: solutions and loose project files, namespace
// trees, using references, and the folders and files left out.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "scanner/testing/log_capture.h"
#include "scanner/testing/temp_tree.h"
#include "scanner/csharp/module_scanner.h"
#include "scanner/csharp/package_finder.h"

namespace velkor::scanner::csharp {
namespace {

using velkor::scanner::testing::LogCapture;
using velkor::scanner::testing::TempTree;

void render(const BuildingBlock& block, int depth, std::string& out) {
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + block.name + " path=" + block.path +
         " lines=" + (block.lines_of_code ? std::to_string(*block.lines_of_code) : "-") + "\n";
  for (const DependencyReference& r : block.references) {
    out += std::string(static_cast<std::size_t>(depth) * 2 + 2, ' ') + "-> " + r.target + " " +
           r.module_path.value_or("-") + " " + r.symbol + "\n";
  }
  for (const BuildingBlock& child : block.children) render(child, depth + 1, out);
}

std::string scan_text(const std::filesystem::path& root, const ScanOptions& options = {}) {
  ScanResult result = CSharpPackageFinder().find_packages(root, options);
  if (!result.ok()) return "error: " + result.error();
  std::string out;
  for (const BuildingBlock& block : result.value()) render(block, 0, out);
  return out;
}

const char* kProject = "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>\n";

// A solution of three projects: namespace trees, references from global,
// aliased and static usings, generated files and build output left out,
// listed projects that are missing or repeated passed over.
TEST(CSharpScan, SolutionOfThreeProjectsWithNamespacesAndUsings) {
  TempTree tree;
  // The classic solution wins over the XML one, whatever the listing order.
  tree.write("App.slnx", "<Solution><Project Path=\"never/Never.csproj\"/></Solution>\n");
  tree.write("App.sln",
            "Project(\"{FAE04EC0}\") = \"Api\", \"src\\Api\\Api.csproj\", \"{1}\"\nEndProject\n"
            "Project(\"{FAE04EC0}\") = \"Core\", \"src\\Core\\Core.csproj\", \"{2}\"\nEndProject\n"
            "Project(\"{FAE04EC0}\") = \"Data\", \"src/Data/Data.csproj\", \"{3}\"\nEndProject\n"
            "Project(\"{FAE04EC0}\") = \"Again\", \"src/Data/Data.csproj\", \"{3}\"\nEndProject\n"
            "Project(\"{FAE04EC0}\") = \"Gone\", \"src/Gone/Gone.csproj\", \"{4}\"\nEndProject\n");
  // Gone is not found and Newtonsoft.Json is a NuGet package: neither stays
  // a reference of Api.
  tree.write("src/Api/Api.csproj",
            "<Project><ItemGroup><ProjectReference Include=\"..\\Core\\Core.csproj\" />"
            "<ProjectReference Include=\"..\\Gone\\Gone.csproj\" />"
            "<PackageReference Include=\"Newtonsoft.Json\" /></ItemGroup></Project>\n");
  tree.write("src/Api/Program.cs",
            "global using MyCo.Core;\nusing Json = Newtonsoft.Json;\nusing System;\n"
            "namespace MyCo.Api;\nclass Program {}\n");
  tree.write("src/Api/Controllers/Orders.cs",
            "using MyCo.Data.Stores;\nnamespace MyCo.Api.Controllers { class Orders {} }\n");
  // Generated files and the project's build output are not sources.
  tree.write("src/Api/Form1.Designer.cs", "namespace MyCo.Api { class Form1 {} }\n");
  tree.write("src/Api/Model.g.cs", "namespace MyCo.Api { class Model {} }\n");
  tree.write("src/Api/obj/Debug/Gen.cs", "namespace MyCo.Api { class Gen {} }\n");
  tree.write("src/Api/bin/Copy.cs", "namespace MyCo.Api { class Copy {} }\n");
  tree.write("src/Core/Core.csproj", kProject);
  tree.write("src/Core/Service.cs", "using static MyCo.Data.Stores.Store;\nnamespace MyCo.Core { class Service {} }\n");
  tree.write("src/Data/Data.csproj", kProject);
  tree.write("src/Data/Store.cs", "using MyCo.Core;\nnamespace MyCo.Data.Stores\n{\n  class Store {}\n}\n");
  // A file outside any namespace lands below "default".
  tree.write("src/Data/Loose.cs", "class Loose {}\n");
  EXPECT_EQ(scan_text(tree.root()),
            "Api path=src/Api lines=7\n"
            "  -> Core - Core\n"
            "  -> Data - Data\n"
            "  MyCo path=src/Api/MyCo lines=7\n"
            "    Api path=src/Api/MyCo/Api lines=7\n"
            "      Program path=src/Api/MyCo/Api/Program lines=5\n"
            "        -> Core MyCo::Core Core\n"
            "      Controllers path=src/Api/MyCo/Api/Controllers lines=2\n"
            "        Orders path=src/Api/MyCo/Api/Controllers/Orders lines=2\n"
            "          -> Data MyCo::Data::Stores Stores\n"
            "Core path=src/Core lines=2\n"
            "  -> Data - Data\n"
            "  MyCo path=src/Core/MyCo lines=2\n"
            "    Core path=src/Core/MyCo/Core lines=2\n"
            "      Service path=src/Core/MyCo/Core/Service lines=2\n"
            "        -> Data MyCo::Data::Stores::Store Store\n"
            "Data path=src/Data lines=6\n"
            "  -> Core - Core\n"
            "  MyCo path=src/Data/MyCo lines=5\n"
            "    Data path=src/Data/MyCo/Data lines=5\n"
            "      Stores path=src/Data/MyCo/Data/Stores lines=5\n"
            "        Store path=src/Data/MyCo/Data/Stores/Store lines=5\n"
            "          -> Core MyCo::Core Core\n"
            "  default path=src/Data/default lines=1\n"
            "    Loose path=src/Data/default/Loose lines=1\n");
}

// Package references and usings that no project owns stay only when
// external references are asked for; a using outside the workspace then
// has no owner and no module path.
TEST(CSharpScan, OutsideReferencesOnlyWhenAsked) {
  TempTree tree;
  tree.write("Api/Api.csproj",
             "<Project><ItemGroup><PackageReference Include=\"Newtonsoft.Json\" /></ItemGroup></Project>\n");
  tree.write("Api/Program.cs", "using Newtonsoft.Json;\nusing MyCo.Api.Models;\nnamespace MyCo.Api;\n");
  struct Case {
    bool include_external;
    std::string tree;
  };
  const Case cases[] = {
      {false,
       "Api path=Api lines=3\n"
       "  MyCo path=Api/MyCo lines=3\n"
       "    Api path=Api/MyCo/Api lines=3\n"
       "      Program path=Api/MyCo/Api/Program lines=3\n"
       "        -> Api MyCo::Api::Models Models\n"},
      {true,
       "Api path=Api lines=3\n"
       "  -> Newtonsoft.Json - Newtonsoft.Json\n"
       "  MyCo path=Api/MyCo lines=3\n"
       "    Api path=Api/MyCo/Api lines=3\n"
       "      Program path=Api/MyCo/Api/Program lines=3\n"
       "        -> Api MyCo::Api::Models Models\n"
       "        ->  - Json\n"},
  };
  for (const Case& c : cases) {
    ScanOptions options;
    options.include_external = c.include_external;
    EXPECT_EQ(scan_text(tree.root(), options), c.tree) << c.include_external;
  }
}

// Without a solution, project files at most five names below the root.
TEST(CSharpScan, LooseProjectsWithoutASolution) {
  TempTree tree;
  tree.write("a/b/c/d/Deep.csproj", kProject);      // five names below the root: found
  tree.write("a/b/c/d/e/Deeper.csproj", kProject);  // six: not
  // obj is a skipped name for the project search; bin is not, and a
  // project's own folder is never its build output.
  tree.write("obj/Hidden.csproj", kProject);
  tree.write("bin/Shipped.csproj", kProject);
  tree.write("bin/Shipped.cs", "namespace Shipped;\n");
  EXPECT_EQ(scan_text(tree.root()),
            "Deep path=a/b/c/d lines=0\n"
            "Shipped path=bin lines=1\n"
            "  Shipped path=bin/Shipped lines=1\n"
            "    Shipped path=bin/Shipped/Shipped lines=1\n");
  TempTree empty;
  empty.write("readme.md");
  EXPECT_EQ(scan_text(empty.root()), "error: No .sln or .csproj found at " + empty.root().string());
}

// Build output counts only below the project folder.
TEST(CSharpScan, CheckoutBelowAFolderNamedBinKeepsItsSources) {
  TempTree tree;
  tree.write("bin/obj/ws/Tool.csproj", kProject);
  tree.write("bin/obj/ws/Tool.cs", "namespace Tool;\n");
  EXPECT_EQ(scan_text(tree.path("bin/obj/ws")),
            "Tool path= lines=1\n  Tool path=Tool lines=1\n    Tool path=Tool/Tool lines=1\n");
}

// Projects are keyed by folder, not by name.
TEST(CSharpScan, SameNamedProjectsKeepTheirOwnFolders) {
  TempTree tree;
  tree.write("one/Tools.csproj", kProject);
  tree.write("one/A.cs", "namespace One;\n");
  tree.write("two/Tools.csproj", kProject);
  tree.write("two/B.cs", "namespace Two;\n");
  EXPECT_EQ(scan_text(tree.root()),
            "Tools path=one lines=1\n  One path=one/One lines=1\n    A path=one/One/A lines=1\n"
            "Tools path=two lines=1\n  Two path=two/Two lines=1\n    B path=two/Two/B lines=1\n");
}

// "Ap" is no prefix of "Api".
TEST(CSharpScan, BlockPathPrefixIsTestedNameByName) {
  TempTree tree;
  tree.write("Ap/Ap.csproj", kProject);
  tree.write("Ap/X.cs", "namespace Api.Core;\n");
  tree.write("Api/Api.csproj", kProject);
  tree.write("Api/Y.cs", "namespace Api.Core;\n");
  std::string text = scan_text(tree.root());
  EXPECT_NE(text.find("  Api path=Ap/Api lines=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Api path=Api lines=1\n"), std::string::npos) << text;
}

// Absolute paths and paths that climb out of the root are skipped with a
// warning; ".." that stays inside is resolved by name.
TEST(CSharpScan, SolutionPathsOutsideTheWorkspaceAreSkipped) {
  TempTree tree;
  tree.write("ws/App.sln",
            "Project(\"{F}\") = \"Abs\", \"/etc/Abs/Abs.csproj\", \"{1}\"\n"
            "Project(\"{F}\") = \"Drive\", \"C:\\Abs\\Drive.csproj\", \"{2}\"\n"
            "Project(\"{F}\") = \"Up\", \"..\\Outside\\Outside.csproj\", \"{3}\"\n"
            "Project(\"{F}\") = \"In\", \"src\\..\\In\\In.csproj\", \"{4}\"\n");
  tree.write("Outside/Outside.csproj", kProject);
  tree.write("ws/In/In.csproj", kProject);
  LogCapture log("velkor_scanner::csharp::package_finder");
  EXPECT_EQ(scan_text(tree.path("ws")), "In path=In lines=0\n");
  const std::string solution = tree.path("ws/App.sln").string();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "WARN Skipped project \"/etc/Abs/Abs.csproj\" of " + solution + ": an absolute path",
                             "WARN Skipped project \"C:/Abs/Drive.csproj\" of " + solution + ": an absolute path",
                             "WARN Skipped project \"../Outside/Outside.csproj\" of " + solution +
                                 ": it lies outside the workspace",
                         }));
}

// Device links, FIFOs and links out of the root are refused by the reader.
TEST(CSharpScan, SourcesThatAreNotRegularFilesAreSkippedWithAWarning) {
  TempTree outside;
  outside.write("Secret.cs", "namespace Secret;\n");
  TempTree tree;
  tree.write("App/App.csproj", kProject);
  tree.write("App/Main.cs", "namespace App;\n");
  std::filesystem::create_symlink("/dev/zero", tree.path("App/Zero.cs"));
  std::filesystem::create_symlink(outside.path("Secret.cs"), tree.path("App/Secret.cs"));
  ASSERT_EQ(0, ::mkfifo(tree.path("App/Fifo.cs").c_str(), 0600));
  LogCapture log("velkor_scanner::csharp::module_scanner");
  EXPECT_EQ(scan_text(tree.root()),
            "App path=App lines=1\n  App path=App lines=1\n    Main path=App/Main lines=1\n");
  std::vector<std::string> lines = log.lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "WARN Skipped C# file " + tree.path("App/Fifo.cs").string() + ": not a regular file",
                       "WARN Skipped C# file " + tree.path("App/Secret.cs").string() +
                           ": a link that leads outside the workspace",
                       "WARN Skipped C# file " + tree.path("App/Zero.cs").string() + ": not a regular file",
                   }));
}

// A second scan finds the parses of the first and answers as a fresh scan;
// a changed file is read anew.
TEST(CSharpScan, SecondScanAnswersAsAFreshOne) {
  TempTree tree;
  tree.write("A/A.csproj", kProject);
  tree.write("A/X.cs", "using Lib;\nnamespace App;\n");
  tree.write("B/B.csproj", kProject);
  tree.write("B/X.cs", "using Lib;\nnamespace App;\n");  // the same bytes
  tree.write("L/L.csproj", kProject);
  tree.write("L/Y.cs", "namespace Lib;\n");
  forget_parsed_csharp_sources();
  const std::string first = scan_text(tree.root());
  EXPECT_EQ(scan_text(tree.root()), first);
  EXPECT_NE(first.find("A path=A lines=2\n  -> L - L\n"), std::string::npos) << first;
  EXPECT_NE(first.find("B path=B lines=2\n  -> L - L\n"), std::string::npos) << first;
  tree.write("B/X.cs", "namespace App;\n");
  const std::string changed = scan_text(tree.root());
  EXPECT_NE(changed.find("B path=B lines=1\n  App"), std::string::npos) << changed;
  forget_parsed_csharp_sources();
  EXPECT_EQ(scan_text(tree.root()), changed);
}

// The chosen solution must be readable: there is no fall-back.
TEST(CSharpScan, UnreadableSolutionFailsTheScan) {
  TempTree tree;
  tree.mkdir("App.sln");  // not a regular file
  tree.write("Loose.csproj", kProject);
  EXPECT_EQ(scan_text(tree.root()).rfind("error: ", 0), 0u);
}

// Extensions are compared exactly.
TEST(CSharpScan, WorkspaceRootHoldsASolution) {
  TempTree tree;
  tree.write("a/X.sln");
  tree.write("b/X.slnx");
  tree.write("c/X.SLN");
  EXPECT_TRUE(CSharpPackageFinder().is_workspace_root(tree.path("a")));
  EXPECT_TRUE(CSharpPackageFinder().is_workspace_root(tree.path("b")));
  EXPECT_FALSE(CSharpPackageFinder().is_workspace_root(tree.path("c")));
}

}  // namespace
}  // namespace velkor::scanner::csharp
