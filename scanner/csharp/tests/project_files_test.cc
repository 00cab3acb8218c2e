// Solution and project files: the classic solution's project lines, and the
// XML reader behind .slnx and .csproj.

#include <gtest/gtest.h>

#include "scanner/csharp/project_files.h"

namespace velkor::scanner::csharp {
namespace {

using Texts = std::vector<std::string>;

// Only C# projects on lines that begin with Project( are read.
TEST(SolutionFiles, ClassicProjectLinesAtTheStartOfALine) {
  const char* sln =
      "Microsoft Visual Studio Solution File, Format Version 12.00\r\n"
      "Project(\"{FAE04EC0-301F-11D3-BF4B-00C04F79EFBC}\") = \"Api\", \"src\\Api\\Api.csproj\", \"{1}\"\r\n"
      "EndProject\r\n"
      " Project(\"{FAE04EC0}\") = \"Indented\", \"x\\Indented.csproj\", \"{2}\"\r\n"
      "Project(\"{2150E333}\") = \"Folder\", \"Folder\", \"{3}\"\r\n"
      "Project(\"{F184B08F}\") = \"Vb\", \"vb\\Vb.vbproj\", \"{4}\"\r\n"
      "Project(\"{FAE04EC0}\")=\"Core\",\"src/Core/Core.csproj\",\"{5}\"\r\n";
  EXPECT_EQ(sln_project_paths(sln), (Texts{"src/Api/Api.csproj", "src/Core/Core.csproj"}));
}

// Projects inside solution folders count; commented-out ones and other
// project types do not.
TEST(SolutionFiles, XmlSolutionProjectsInFoldersAnyAttributeOrderCommentsSkipped) {
  const char* slnx =
      "<?xml version=\"1.0\"?>\n<Solution>\n"
      "  <Folder Name=\"/src/\">\n"
      "    <Project Type=\"Classic C#\" Path=\"src\\Api\\Api.csproj\" />\n"
      "    <Project Path='src/Core/Core.csproj'></Project>\n"
      "  </Folder>\n"
      "  <!-- <Project Path=\"old/Old.csproj\" /> -->\n"
      "  <Project Path=\"tools/Tool.fsproj\" />\n"
      "  <Project Path=\"a&amp;b/AB.csproj\" />\n"
      "</Solution>\n";
  EXPECT_EQ(slnx_project_paths(slnx), (Texts{"src/Api/Api.csproj", "src/Core/Core.csproj", "a&b/AB.csproj"}));
}

// References in comments and CDATA sections are not references.
TEST(ProjectFiles, ProjectReferencesThenPackagesEachNameOnce) {
  const char* csproj =
      "<Project Sdk=\"Microsoft.NET.Sdk\">\n"
      "  <ItemGroup>\n"
      "    <PackageReference Include=\" Newtonsoft.Json \" Version=\"13.0.1\" />\n"
      "    <PackageReference Version=\"1\" Include=\"Core\" />\n"
      "    <ProjectReference Include=\"..\\Core\\Core.csproj\" />\n"
      "    <!-- <ProjectReference Include=\"..\\Gone\\Gone.csproj\" /> -->\n"
      "    <![CDATA[ <ProjectReference Include=\"..\\Cdata\\Cdata.csproj\" /> ]]>\n"
      "    <ProjectReference Include=\"../Data/Data.csproj\"></ProjectReference>\n"
      "  </ItemGroup>\n"
      "</Project>\n";
  EXPECT_EQ(csproj_reference_names(csproj), (Texts{"Core", "Data", "Newtonsoft.Json"}));
}

// No entity of the document is ever defined or expanded.
TEST(XmlReader, EntitiesAreTheFivePredefinedAndNumericOnly) {
  EXPECT_EQ(decode_xml_text("&lt;&gt;&amp;&quot;&apos;&#65;&#x42;"), "<>&\"'AB");
  EXPECT_EQ(decode_xml_text("&ext; &#0; &#xD800; & &amp"), "&ext; &#0; &#xD800; & &amp");
  // A document type declaration with an internal subset defines nothing.
  std::vector<XmlElement> elements = read_xml_elements(
      "<!DOCTYPE p [<!ENTITY ext SYSTEM \"file:///etc/passwd\"> <!ENTITY x \"]>\">]>"
      "<P A=\"&ext;\"/><Q B='>'/>");
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].name, "P");
  EXPECT_EQ(elements[0].attributes.at("A"), "&ext;");
  EXPECT_EQ(elements[1].attributes.at("B"), ">");
}

// A broken tag ends the reading; nothing after it is guessed at.
TEST(XmlReader, MalformedTagEndsTheReadingKeepingWhatCameBefore) {
  std::vector<XmlElement> elements = read_xml_elements("<A x=\"1\"/><B y=2/><C/>");
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].name, "A");
  EXPECT_TRUE(read_xml_elements("<!-- never closed <A/>").empty());
  EXPECT_TRUE(read_xml_elements("<A x=\"unterminated/>").empty());
}

}  // namespace
}  // namespace velkor::scanner::csharp
