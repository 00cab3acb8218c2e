#pragma once
// Reading one C# source file: its namespace, its using directives, its
// lines of code, and the references its usings make.
//
//   namespace MyCo.Api;                 -> namespace "MyCo.Api" (file-scoped)
//   namespace MyCo { namespace Api {} } -> namespace "MyCo" (the first one)
//   global using MyCo.Core;             -> using "MyCo.Core"
//   using Json = Newtonsoft.Json;       -> using "Newtonsoft.Json" (the alias's target)
//   using static MyCo.Core.Guard;       -> using "MyCo.Core.Guard"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/building_block.h"

namespace velkor::scanner::csharp {

inline constexpr std::string_view kDefaultNamespace = "default";

struct CSharpSource {
  std::string namespace_name = std::string(kDefaultNamespace);  // the first declaration's
  std::vector<std::string> declared_namespaces;  // every declaration, in source order
  std::set<std::string> usings;                  // distinct, in name order
};

// A text that does not parse has the namespace "default" and no usings.
CSharpSource parse_csharp_source(std::string_view source);

// Lines that are neither blank, a "//" comment nor inside a "/* */" comment
// that opens at the start of a line; a line of one character counts 1.
std::uint64_t count_csharp_lines(std::string_view source);

// Which workspace package declared a namespace: the first package (in
// package order) whose sources declare it.
using NamespaceOwners = std::map<std::string, std::string, std::less<>>;

// Enters the declared namespaces of one package that are not yet owned.
// "System" and "Microsoft" and the namespaces below them belong to the
// framework and are never entered.
void add_namespace_owners(const std::vector<std::string>& declared, const std::string& package,
                          NamespaceOwners& owners);

// The owner of a used namespace: the longest declared namespace that equals
// it or that it extends at a "." boundary (MyCo.Api owns MyCo.Api.Models,
// not MyCo.ApiTools). Nothing for System.* and for namespaces no workspace
// package declares.
std::optional<std::string> namespace_owner(std::string_view used, const NamespaceOwners& owners);

// One reference per owned using: the owner's name, the using's last
// segment when it starts with a capital letter (else ""), and the using as
// a module path ("MyCo.Core.Services" -> "MyCo::Core::Services"). A using
// that no workspace package owns is outside the workspace: with
// `keep_external` it gives a reference with an empty owner and no module
// path, else none.
std::vector<DependencyReference> csharp_using_references(const std::set<std::string>& usings,
                                                         const NamespaceOwners& owners, bool keep_external);

}  // namespace velkor::scanner::csharp
