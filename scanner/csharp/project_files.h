#pragma once
// Reading .NET solution and project files.
//
// A classic solution (.sln) is text: its project lines are read with one
// pattern. An XML solution (.slnx) and a project file (.csproj) are read
// with a small XML reader that knows start tags and their attributes and
// passes over comments, CDATA sections, processing instructions and the
// document type declaration; of the character references it decodes the
// five predefined entities and numeric references, and nothing else: no
// entity is ever defined or expanded from the document.
//
//   Project("{FAE04EC0-...}") = "Api", "src\Api\Api.csproj", "{...}"  -> src/Api/Api.csproj
//   <Project Path="src/Api/Api.csproj" />                              -> src/Api/Api.csproj
//   <ProjectReference Include="..\Core\Core.csproj" />                 -> Core
//   <PackageReference Include="Newtonsoft.Json" Version="13.0.1" />    -> Newtonsoft.Json

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::scanner::csharp {

// One start tag (or empty-element tag) of an XML document.
struct XmlElement {
  std::string name;                                      // as written, prefix included
  std::map<std::string, std::string, std::less<>> attributes;  // values decoded
};

// The start tags of a document in document order. Reading stops at the
// first malformed tag; what came before it is kept.
std::vector<XmlElement> read_xml_elements(std::string_view text);

// Decodes &lt; &gt; &amp; &quot; &apos; and &#N; / &#xH; references; any
// other "&" stays as written.
std::string decode_xml_text(std::string_view text);

// The project paths a solution lists, relative to its folder, with "/"
// separators, in solution order; only C# projects (.csproj).
std::vector<std::string> sln_project_paths(std::string_view text);
std::vector<std::string> slnx_project_paths(std::string_view text);

// What a project file declares: the stems of its project references, then
// its package references, each name once, in file order.
std::vector<std::string> csproj_reference_names(std::string_view text);

}  // namespace velkor::scanner::csharp
