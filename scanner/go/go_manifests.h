#pragma once
// Reading go.work and go.mod as text: the directories a workspace uses and a
// module's path and required modules. Pure functions over the file's text.
//
// A comment is cut from every line before the line is read, so
//   require ( // direct deps
// opens a block like `require (`, and `use ./a // api` names ./a. Only the
// directives the scan needs are read; go, toolchain, replace, exclude,
// retract and godebug lines fall away.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::scanner::go {

// The `use` directories of a go.work text in file order, repeats kept, each
// without one leading "./" ("." is the empty text: the root itself).
//   use ./a
//   use ( ./b
//          ./c )   -> only the forms go accepts count, see the .cc
std::vector<std::string> read_go_work_uses(std::string_view text);

struct GoModFile {
  std::string module_path;                 // the last module line; empty without one
  std::vector<std::string> require_names;  // see add_require_name
};

// The module path and require names of a go.mod text.
GoModFile read_go_mod(std::string_view text);

// The module path of the first module line; empty without one.
std::string go_mod_module_path(std::string_view text);

// Appends the last "/" segment of `token` to `names` unless `taken` holds it
// already: example.org/tools/testify -> testify, github.com/x/y/v5 -> v5.
void add_require_name(std::string_view token, std::set<std::string>& taken, std::vector<std::string>& names);

// The text after the last "/" ("example.com/acme/payments" -> "payments");
// the whole text when it has none.
std::string_view last_slash_segment(std::string_view text);

}  // namespace velkor::scanner::go
