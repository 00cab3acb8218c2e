// References of one Rust source file: use items, paths in code, the
// re-export facade and the line fallback.

#include <gtest/gtest.h>

#include "scanner/rust/tests/test_context.h"

#include "scanner/common/text_helpers.h"
#include "scanner/rust/use_declarations.h"

namespace velkor::scanner::rust {
namespace {

using Workspace = testing::TestWorkspace;

// One line per reference. The location, with its line number and source text, is added only when
// there is one.
std::vector<std::string> render(const std::vector<DependencyReference>& references) {
  std::vector<std::string> out;
  for (const DependencyReference& r : references) {
    std::string line = r.target + " | " + r.module_path.value_or("-") + " | " + r.symbol;
    if (r.location) line += " @" + std::to_string(r.location->line) + " " + r.location->line_text;
    out.push_back(line);
  }
  return out;
}

// The context points into ws, which dies on return, so the references are rendered to strings
// here. The file path stays src/lib.rs even where a test passes another module path.
std::vector<std::string> scan(std::string_view source, std::string_view module_path = "app::lib") {
  Workspace ws;
  return render(scan_rust_file(source, "src/lib.rs", module_path, ws.context()));
}

TEST(ScanRustFile, UseTreesWithGroupsGlobsRenamesAndSelf) {
  // The renamed import is reported as server, its name in the source module, and the glob util::*
  // gives no reference. Each leaf carries the text of the whole use item.
  EXPECT_EQ(scan("use crate::net::{client::Client, server as srv, util::*};\n"),
            (std::vector<std::string>{
                "app | net::client | Client @1 use crate::net::{client::Client, server as srv, util::*};",
                "app | net | server @1 use crate::net::{client::Client, server as srv, util::*};"}));
  // For a group with only self the module is a, and self itself stands as the symbol.
  EXPECT_EQ(scan("use crate::a::{self};"), (std::vector<std::string>{"app | a | self @1 use crate::a::{self};"}));
  EXPECT_EQ(scan("use super::c::D;", "app::a::b::mod"),
            (std::vector<std::string>{"app | a::c | D @1 use super::c::D;"}));
  EXPECT_EQ(scan("use my_core::store::{Db, Tx};"),
            (std::vector<std::string>{"my_core | store | Db @1 use my_core::store::{Db, Tx};",
                                      "my_core | store | Tx @1 use my_core::store::{Db, Tx};"}));
}

TEST(ScanRustFile, UseItemsAtAnyDepth) {
  // A use item keeps the indentation of its line in the text. The line number counts from 1 and is
  // that of the item, not of the enclosing function.
  EXPECT_EQ(scan("fn f() {\n    let n = 1 + 2;\n    {\n        use crate::a::B;\n    }\n}\n"
                 "impl T { fn g() { if true { crate::c::d(); } } }\n"),
            (std::vector<std::string>{"app | a | B @4         use crate::a::B;",
                                      "app | c | d @7 impl T { fn g() { if true { crate::c::d(); } } }"}));
}

TEST(ScanRustFile, UseItemSpanStartsAtItsAttributesAndDocComments) {
  const char* source =
      "// a plain comment\n"
      "/// Documented.\n"
      "#[cfg(feature = \"net\")]\n"
      "use crate::net::{\n"
      "    Client,\n"
      "};\n";
  EXPECT_EQ(scan(source), (std::vector<std::string>{
                              "app | net | Client @2 /// Documented.\n#[cfg(feature = \"net\")]\nuse crate::net::{\n"
                              "    Client,\n};"}));
}

TEST(ScanRustFile, QualifiedPathsInExpressionsAndTypes) {
  const char* source =
      "mod store;\n"
      "use crate::net;\n"
      "fn run(db: crate::store::Db, v: Vec<my_core::model::User>) -> Option<x::Thing> {\n"
      "    let local = Local::new();\n"
      "    store::save(&db);\n"
      "    net::send();\n"
      "    std::mem::drop(local);\n"
      "    serde::to_string(&v);\n"
      "    println!(\"{}\", app::hidden::f());\n"
      "}\n";
  // store resolves through mod store and net through the import. Local::new, std and serde lead to
  // no workspace crate and give nothing, nor does the path inside the println! arguments. The text
  // of an expression is trimmed, unlike that of a use item.
  EXPECT_EQ(scan(source), (std::vector<std::string>{
                              "app | - | net @2 use crate::net;",
                              "app | store | Db @3 fn run(db: crate::store::Db, v: Vec<my_core::model::User>) -> "
                              "Option<x::Thing> {",
                              "my_core | model | User @3 fn run(db: crate::store::Db, v: Vec<my_core::model::User>) "
                              "-> Option<x::Thing> {",
                              "x | - | Thing @3 fn run(db: crate::store::Db, v: Vec<my_core::model::User>) -> "
                              "Option<x::Thing> {",
                              "app | store | save @5 store::save(&db);",
                              "app | net | send @6 net::send();",
                          }));
}

TEST(ScanRustFile, InlineModulesShiftDeclaredModulesBySuper) {
  const char* source =
      "mod a;\n"
      "mod inner {\n"
      "    fn f() { a::b(); self::g::h(); }\n"
      "}\n";
  // a is declared by the file, so inside inner it is read as super::a and gives net::a. self::
  // means inner itself and gives net::inner::g.
  EXPECT_EQ(scan(source, "app::net"),
            (std::vector<std::string>{"app | net::a | b @3 fn f() { a::b(); self::g::h(); }",
                                      "app | net::inner::g | h @3 fn f() { a::b(); self::g::h(); }"}));
}

TEST(ScanRustFile, ReexportFacadeOfOwnSubmodules) {
  // Thing is never used outside use statements: the facade gives nothing,
  // the re-export from elsewhere stays.
  EXPECT_EQ(scan("pub use self::inner::Thing;\npub use my_core::Other;\n"),
            (std::vector<std::string>{"my_core | - | Other @2 pub use my_core::Other;"}));
  // The function signature uses Thing outside a use statement, so the file is more than a facade
  // for it and the reference stays.
  EXPECT_EQ(scan("pub use self::inner::Thing;\nfn f(_: Thing) {}\n"),
            (std::vector<std::string>{"app | inner | Thing @1 pub use self::inner::Thing;"}));
}

TEST(ScanRustFile, RepeatsKeptOnceAtTheirFirstPlace) {
  // The second import and the second call are dropped. The call is not a repeat of the import: its
  // path ends in new, which makes B part of the module path.
  EXPECT_EQ(scan("use crate::a::B;\nuse crate::a::B;\nfn f() { crate::a::B::new(); crate::a::B::new(); }\n"),
            (std::vector<std::string>{"app | a | B @1 use crate::a::B;",
                                      "app | a::B | new @3 fn f() { crate::a::B::new(); crate::a::B::new(); }"}));
}

TEST(ScanRustFile, DeepExpressionsDoNotExhaustTheStack) {
  // The one path sits under 20,000 parentheses, so finding it proves that the walk went all the
  // way down.
  std::string source = "fn f() { let x = ";
  for (int i = 0; i < 20000; ++i) source += "(";
  source += "crate::a::b()";
  for (int i = 0; i < 20000; ++i) source += ")";
  source += "; }\n";
  std::vector<std::string> refs = scan(source);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_TRUE(refs[0].starts_with("app | a | b @1")) << refs[0];
}

TEST(ScanRustFile, DeepUseTreesStayCheap) {
  // 200000 nested groups, each with a leaf: a file a few megabytes long whose
  // leaves would each cost their whole depth.
  std::string source = "use crate::";
  // Each level adds a leaf x one m deeper, so writing out each full path would cost time and
  // memory quadratic in the depth.
  for (int i = 0; i < 200000; ++i) source += "{x, m::";
  source += "Y";
  for (int i = 0; i < 200000; ++i) source += "}";
  source += ";\n";
  std::vector<std::string> refs = scan(source);
  ASSERT_FALSE(refs.empty());
  EXPECT_TRUE(refs[0].starts_with("app | - | x @1")) << refs[0].substr(0, 80);
  // Far fewer references than the 200,000 leaves may come back. Only the outermost x, directly
  // under the crate, is checked by value.
  EXPECT_LE(refs.size(), 1100u);
  // Each reference keeps a bounded text of the one long line.
  Workspace ws;
  // Scans again without render, since the length of line_text has to be measured on its own.
  for (const DependencyReference& r : scan_rust_file(source, "src/lib.rs", "app::lib", ws.context())) {
    ASSERT_TRUE(r.location);
    EXPECT_LE(r.location->line_text.size(), kEvidenceTextLimit + 3);
  }
}

TEST(ScanRustFile, LineFallbackForAFileThatDoesNotParse) {
  const char* source =
      "use my_core::b::{C, D};\r\n"
      "use x::y as z;\n"
      "pub use my_core::hidden::E;\n"
      "use crate::spread::{\n"
      "    F};\n"
      "fn broken( {\n";
  // The broken last line makes the whole file fall back to reading line by line. A group is cut at
  // its brace, so b becomes the symbol and C and D are lost, and a rename is dropped. The pub use
  // and the use spread over two lines give nothing. The carriage return is not part of the text.
  EXPECT_EQ(scan(source), (std::vector<std::string>{"my_core | - | b @1 use my_core::b::{C, D};",
                                                    "x | - | y @2 use x::y as z;"}));
}

}  // namespace
}  // namespace velkor::scanner::rust
