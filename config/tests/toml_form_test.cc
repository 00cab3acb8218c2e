/*
 * Checks how TOML text becomes a ConfigFile, which message and stretch of input a refusal carries,
 * and the exact text the writer produces. Two helpers wrap read_config_toml: one hands back the
 * value and records a test failure if there is none, the other boils an error down to its message
 * and the input it covers. The writer tests pass a richly filled configuration through
 * write_config_toml and back through the reader, so a fault in either direction shows up there.
 */
#include "config/toml_form.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor::config {
namespace {

// A failed read yields an empty ConfigFile, which is also the right answer for some inputs. The
// EXPECT_TRUE is what tells the two apart; it records the failure together with the input and lets
// the test go on.
ConfigFile read_ok(const std::string& text) {
  auto r = read_config_toml(text);
  EXPECT_TRUE(r.ok()) << text << "\n -> " << (r.ok() ? "" : r.error().display());
  return r.ok() ? std::move(r).value() : ConfigFile{};
}

// The refusal's message alone, and the text it points at.
struct Refusal {
  std::string message;
  std::string at;
};
Refusal refusal(const std::string& text) {
  auto r = read_config_toml(text);
  if (r.ok()) return {"ok", ""};
  const ConfigError& e = r.error();
  // Holds for every refusal that passes through this helper: the error is marked as TOML and
  // carries a span, for syntax faults as well as for schema faults.
  EXPECT_EQ(e.form, ConfigErrorForm::Toml);
  EXPECT_TRUE(e.span.has_value());
  // Without a span both offsets fall back to 0 and the slice is empty, so the test reports the
  // missing span instead of reading an empty optional.
  const std::size_t begin = e.span ? e.span->begin : 0, end = e.span ? e.span->end : 0;
  // The span is a half-open byte range into the input. In "a = 1\na = 2\n" the second `a` is at 6
  // to 7, which gives the one-character text "a".
  return {e.message, text.substr(begin, end - begin)};
}

// A complete value for the required dependencyConfig. Cases about other fields append it so that
// they don't stop at that missing field instead.
const char kGraph[] = "{ crossPackages = true, local = true, deduplicateEdges = true, enableEdgePropagation = true }";

TEST(ReadConfigToml, EmptyAndUnknownKeys) {
  EXPECT_EQ(read_ok(""), ConfigFile{});
  // Key matching respects case, so `Layers` is as unknown as `color`. Unknown values are passed
  // over even when they nest arrays and tables.
  EXPECT_EQ(read_ok("Layers = [{ name = 'x' }]\ncolor = { deep = [1, { t = true, s = 'x' }] }\n[other]\nk = 1\n"),
            ConfigFile{});
  // An empty table header is enough to create a workspace with default contents, and
  // `[[workspaces.rust.layers]]` creates `rust` without a header of its own.
  ConfigFile c = read_ok("[workspaces.cobol]\n[[workspaces.rust.layers]]\nname = 'r'\n");
  ASSERT_EQ(c.workspaces.size(), 2u);
  EXPECT_EQ(c.workspaces.at("rust").layers.at(0).name, "r");
  EXPECT_EQ(c.workspaces.at("cobol"), WorkspaceConfig{});
}

TEST(ReadConfigToml, RecordsAndTheirArrayForm) {
  // `_` and `layers_` both belong to the second layer's table, since no new header comes between,
  // and are skipped there as unknown keys. `from = ['ui']` is a selector given by position: the
  // first element is the layer, and the absent second one leaves workspace_path unset.
  ConfigFile c = read_ok(
      "[[layers]]\nname = 'core'\nworkspace_paths = [['apps', 'web'], ['core']]\n"
      "[[layers]]\nname = 'four'\n_ = 0\n"
      "layers_ = 1\n"
      "[[rules]]\nfrom = ['ui']\nto = { layer = 'core', workspace_path = ['core'] }\n"
      "[[rules]]\nfrom = 1979-05-27\nto = {}\n"
      "[[dependencies]]\nfrom = ['a', 'x']\nto = ['b']\n");
  ASSERT_EQ(c.layers.size(), 2u);
  EXPECT_EQ(c.layers[0].workspace_paths, (std::vector<ModulePath>{{"apps", "web"}, {"core"}}));
  ASSERT_EQ(c.rules.size(), 2u);
  EXPECT_EQ(c.rules[0].from.layer, "ui");
  EXPECT_FALSE(c.rules[0].from.workspace_path.has_value());
  EXPECT_EQ(c.rules[0].to.workspace_path, ModulePath{"core"});
  EXPECT_EQ(c.rules[1].from, DependencySelector{});  // a date-time: every key absent
  ASSERT_EQ(c.dependencies.size(), 1u);
  EXPECT_FALSE(c.dependencies[0].via.has_value());

  // Records written as arrays are filled by position. A layer takes name, description and paths,
  // so 'ignored' in fourth place is dropped and `['bare']` leaves the rest at defaults. The fifth
  // element of dependencyConfig is a string among booleans, yet it is dropped too rather than
  // refused.
  ConfigFile arrays = read_ok(
      "layers = [['core', 'd', [['c']], 'ignored'], ['bare']]\n"
      "dependencies = [[['a'], ['b']]]\n"
      "[[views]]\nname = 'v'\nconfig = { depth = 0, dependencyConfig = [true, false, true, false, 'extra'] }\n");
  ASSERT_EQ(arrays.layers.size(), 2u);
  EXPECT_EQ(arrays.layers[0].description, "d");
  EXPECT_TRUE(arrays.layers[1].workspace_paths.empty());
  EXPECT_EQ(arrays.views.at(0).config.dependency_config, (DependencyGraphConfig{true, false, true, false}));
  // The `config` table above leaves this key out, which means false; the numeric limits stay unset
  // instead of becoming 0.
  EXPECT_FALSE(arrays.views.at(0).config.show_only_circular_deps);
  EXPECT_FALSE(arrays.views.at(0).config.min_loc.has_value());
}

TEST(ReadConfigToml, ViewsAndLayout) {
  // The numbers sit on the edges of their types: 4294967295 is the largest 32-bit unsigned value
  // and -2147483648 the smallest signed one. The quoted key is needed because a bare TOML key
  // can't contain colons.
  ConfigFile c = read_ok(std::string("[layout]\n[[views]]\nname = 'v'\n[views.config]\ndepth = 4294967295\n"
                                     "minLoc = 4294967295\nselectedPackages = []\ndeselectedNodes = [['a', 'b']]\n"
                                     "dependencyConfig = ") +
                         kGraph + "\n[workspaces.go.layout.nodes]\n\"go::main\" = { x = -2147483648, y = 1 }\n");
  // An empty `[layout]` header gives a layout that is present but has no nodes. An absent layout
  // would not compare equal to it.
  EXPECT_EQ(c.layout, EditorLayout{});
  const ViewConfig& v = c.views.at(0).config;
  EXPECT_EQ(v.depth, 4294967295u);
  EXPECT_EQ(v.min_loc, 4294967295u);
  EXPECT_EQ(v.deselected_nodes, (std::vector<ModulePath>{{"a", "b"}}));
  const NodeLayout& n = c.workspaces.at("go").layout->nodes.at("go::main");
  // Written as a subtraction to stay within int: the literal 2147483648 doesn't fit one, so
  // negating it would give a wider type.
  EXPECT_EQ(n.x, -2147483647 - 1);
  EXPECT_FALSE(n.width.has_value());
  // An empty array, a date-time and an empty table all read as a layout that is present and empty.
  for (const char* layout : {"layout = []", "layout = 1979-05-27T00:00:00Z", "layout = {}"}) {
    EXPECT_EQ(read_ok(layout).layout, EditorLayout{}) << layout;
  }
}

// Each case must match both the message and the piece of input pointed at. A bad value points at
// itself, while a missing field points at the record lacking it: its header, such as `[[layers]]`,
// or the whole inline table.
TEST(ReadConfigToml, RefusalsNameTheOffendingValue) {
  // Ends inside an open `[views.config]` table, so a case only has to append the config keys it is
  // about.
  const std::string view = "[[views]]\nname = 'v'\n[views.config]\n";
  const std::string graph = std::string("dependencyConfig = ") + kGraph + "\n";
  struct Case {
    std::string text;
    const char* message;
    const char* at;
  };
  // For a short array, the length in the message is the index of the first required element that
  // is missing, not the array's size: `[1, [], []]` has three elements but is reported as 6, since
  // indexes 3 to 5 may be left out and index 6, dependencyConfig, may not. When a layer has both a
  // wrong name and a wrong description, the description is the one reported. Numeric overflow is
  // refused even under the unknown key `color`, and 2^64 is shown with the suffix "as i128".
  const Case cases[] = {
      {"[[layers]]\ndescription = 'd'\n", "missing field `name`", "[[layers]]"},
      {"[[layers]]\nname = 3\ndescription = true\n", "invalid type: boolean `true`, expected a string", "true"},
      {"[[layers]]\nname = 'n'\nworkspace_paths = ['apps::web']\n",
       "invalid type: string \"apps::web\", expected a sequence", "'apps::web'"},
      {"rules = [[['ui']]]\n", "invalid length 1, expected struct DependencyRule with 3 elements", "[['ui']]"},
      {"layers = [[]]\n", "invalid length 0, expected struct Layer with 3 elements", "[]"},
      {"dependencies = [[['a'], ['b'], 5]]\n", "invalid type: integer `5`, expected a string", "5"},
      {"layers = [1979-05-27]\n", "missing field `name`", "1979-05-27"},
      {"workspaces = 1979-05-27\n", "invalid type: string \"1979-05-27\", expected struct WorkspaceConfig",
       "1979-05-27"},
      {"workspaces = ['rust']\n", "invalid type: sequence, expected a map", "['rust']"},
      {"layers = 'core'\n", "invalid type: string \"core\", expected a sequence", "'core'"},
      {"color = 1234567890123456789012345678901234567890\n", "integer number overflowed",
       "1234567890123456789012345678901234567890"},
      {"layers = [{ name = 1e999 }]\n", "floating-point number overflowed", "1e999"},
      {"[[rules]]\nfrom = { layer = 5 }\nto = {}\n", "invalid type: integer `5`, expected a string", "5"},
      {"layers = [2.0]\n", "invalid type: floating point `2.0`, expected struct Layer", "2.0"},
      {view + "Depth = 1\n" + graph, "missing field `depth`", "[views.config]"},
      {view + "depth = 1\n", "missing field `dependencyConfig`", "[views.config]"},
      {view + "depth = -1\n" + graph, "invalid value: integer `-1`, expected u32", "-1"},
      {view + "depth = 4294967296\n" + graph, "invalid value: integer `4294967296`, expected u32", "4294967296"},
      {view + "depth = 18446744073709551616\n" + graph,
       "invalid value: integer `18446744073709551616` as i128, expected u32", "18446744073709551616"},
      {view + "depth = 1.5e20\n" + graph,
       "invalid type: floating point `150000000000000000000.0`, expected u32", "1.5e20"},
      {view + "depth = 2.5e-7\n" + graph, "invalid type: floating point `0.00000025`, expected u32", "2.5e-7"},
      {view + "depth = 1\ndependencyConfig = { crossPackages = true, local = true, deduplicateEdges = true }\n",
       "missing field `enableEdgePropagation`", "{ crossPackages = true, local = true, deduplicateEdges = true }"},
      {view + "depth = 1\ndependencyConfig = {}\n", "missing field `crossPackages`", "{}"},
      {view + "depth = 1\ndependencyConfig = [true, false]\n",
       "invalid length 2, expected struct DependencyGraphConfig with 4 elements", "[true, false]"},
      {view + "depth = 1\nshowOnlyCircularDeps = 1\n" + graph, "invalid type: integer `1`, expected a boolean", "1"},
      {view + "depth = 1\nselectedPackages = 'app'\n" + graph, "invalid type: string \"app\", expected a sequence",
       "'app'"},
      {view + "depth = 1\ndeselectedNodes = ['a']\n" + graph, "invalid type: string \"a\", expected a sequence",
       "'a'"},
      {"[[views]]\nname = 'v'\nconfig = [1, [], []]\n", "invalid length 6, expected struct ViewConfig with 8 elements",
       "[1, [], []]"},
      {"[[views]]\nname = 'v'\nconfig = []\n", "invalid length 0, expected struct ViewConfig with 8 elements", "[]"},
      {"[[views]]\nname = 'v'\nconfig = 'x'\n", "invalid type: string \"x\", expected struct ViewConfig", "'x'"},
      {"[[views]]\nname = 'v'\nconfig = 1979-05-27\n", "missing field `depth`", "1979-05-27"},
      {"[[views]]\nname = 'v'\n", "missing field `config`", "[[views]]"},
      {"[layout.nodes]\na = 5\n", "invalid type: integer `5`, expected struct NodeLayout", "5"},
      {"[layout.nodes]\na = { x = 1 }\n", "missing field `y`", "{ x = 1 }"},
      {"[layout.nodes.a]\nx = 2147483648\ny = 0\n", "invalid value: integer `2147483648`, expected i32",
       "2147483648"},
      {"[layout.nodes.a]\nx = 10.5\ny = 0\n", "invalid type: floating point `10.5`, expected i32", "10.5"},
      {"[layout.nodes.a]\nx = 1\ny = 0\nwidth = '3'\n", "invalid type: string \"3\", expected i32", "'3'"},
      {"[layout]\nnodes = 1979-05-27\n", "invalid type: string \"1979-05-27\", expected struct NodeLayout",
       "1979-05-27"},
      {"[layout]\nnodes = [1]\n", "invalid type: sequence, expected a map", "[1]"},
      {"a = 1\na = 2\n", "duplicate key `a`", "a"},
      {"color = " + std::string(200, '[') + std::string(200, ']') + "\n", "recursion limit exceeded", "["},
  };
  for (const Case& c : cases) {
    // If the text is accepted by mistake, this holds "ok" and an empty slice, so both comparisons
    // fail and print the input.
    const Refusal r = refusal(c.text);
    EXPECT_EQ(r.message, c.message) << c.text;
    EXPECT_EQ(r.at, c.at) << c.text;
  }
}

TEST(ReadConfigToml, ErrorDisplayQuotesTheLine) {
  // Columns count from one: `from = { layer = ` takes 17 characters, so the 5 stands in column 18
  // and the caret goes beneath it.
  auto r = read_config_toml("ignore_paths = []\n[[rules]]\nfrom = { layer = 5 }\nto = {}\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(),
            "TOML parse error at line 3, column 18\n"
            "  |\n"
            "3 | from = { layer = 5 }\n"
            "  |                  ^\n"
            "invalid type: integer `5`, expected a string\n");
  // The key path holds names only; the position inside the `rules` array isn't part of it.
  EXPECT_EQ(r.error().key_path, (std::vector<std::string>{"rules", "from", "layer"}));
  auto syntax = read_config_toml("a = 1\na = 2\n");
  ASSERT_FALSE(syntax.ok());
  EXPECT_EQ(syntax.error().display(),
            "TOML parse error at line 2, column 1\n"
            "  |\n"
            "2 | a = 2\n"
            "  | ^\n"
            "duplicate key `a`\n");
  // Nesting beyond the limit: at the bracket that opens one level too many.
  std::string deep = "x = [\n";
  for (int i = 0; i < 200; ++i) deep += "[\n";
  auto too_deep = read_config_toml(deep);
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().display(),
            "TOML parse error at line 128, column 1\n"
            "    |\n"
            "128 | [\n"
            "    | ^\n"
            "recursion limit exceeded\n");
}

// Collects values that a writer could easily lose or garble: text needing escapes, an empty name,
// numbers at the ends of their range, and optionals that are set but empty or zero.
ConfigFile sample() {
  ConfigFile c;
  c.layers.push_back({"core", "the \"core\" layer\n\twith \\ and \x01", {{"app", "core"}, {"lib"}}});
  c.layers.push_back({"", std::nullopt, {}});
  DependencyRule r;
  r.to.layer = "core";
  // Only the target side is filled; `from` stays empty and must still be written, because the
  // reader refuses a rule without it.
  r.to.workspace_path = ModulePath{"app", "core"};
  // Two UTF-8 bytes forming one character, which must come back unchanged.
  r.description = "d\xc3\xa9";
  c.rules.push_back(r);
  DependencyRule empty;
  c.rules.push_back(empty);
  c.layout = EditorLayout{};
  c.layout->nodes["app::core"] = {10, -20, 300, std::nullopt};
  c.layout->nodes["b"] = {-2147483647 - 1, 2147483647, std::nullopt, 5};
  c.ignore_paths = {"target", "node_modules"};
  SavedView v;
  v.name = "main";
  v.config.depth = 4294967295u;
  v.config.selected_packages = {"app"};
  // A list that is present but empty must not turn into an absent one. The same goes for min_loc
  // below, where 0 differs from unset.
  v.config.deselected_nodes = std::vector<ModulePath>{};
  v.config.min_loc = 0;
  v.config.max_loc = 9;
  v.config.show_only_circular_deps = true;
  v.config.dependency_config = {true, false, true, false};
  v.config.expanded_nodes = std::vector<ModulePath>{{"app", "core"}};
  c.views.push_back(v);
  c.dependencies.push_back({{"app", "a"}, {"app", "b"}, "http", "desc"});
  // An empty path is a valid value for `from` and has to survive as an empty array.
  c.dependencies.push_back({{}, {"x"}, std::nullopt, std::nullopt});
  // Nothing but the key carries information here, so the writer must emit the entry even though
  // its contents are all defaults.
  c.workspaces["rust"] = WorkspaceConfig{};
  WorkspaceConfig go;
  go.layers.push_back({"g", std::nullopt, {{"g"}}});
  go.rules.push_back(r);
  go.layout = EditorLayout{};
  go.layout->nodes["n"] = {1, 2, std::nullopt, std::nullopt};
  go.views.push_back(v);
  // A second view checks that the nested config table of the first one is closed properly before
  // the next element starts.
  go.views.push_back(SavedView{"second", ViewConfig{}});
  c.workspaces["go"] = go;
  c.workspaces["key with \"quotes\""] = WorkspaceConfig{};
  return c;
}

TEST(WriteConfigToml, RoundTripsThroughTheReader) {
  const ConfigFile c = sample();
  const std::string text = write_config_toml(c);
  EXPECT_EQ(read_ok(text), c) << text;
  // Writing what was just read must give the same bytes, so loading and saving a written file
  // doesn't alter it.
  EXPECT_EQ(write_config_toml(read_ok(text)), text);
  EXPECT_EQ(write_config_toml(ConfigFile{}), "");
  // An empty layout still needs some text of its own, because empty text reads back as a
  // configuration without a layout.
  ConfigFile layout_only;
  layout_only.layout = EditorLayout{};
  EXPECT_EQ(read_ok(write_config_toml(layout_only)), layout_only);
}

TEST(WriteConfigToml, LayoutOfASmallFile) {
  ConfigFile c;
  c.ignore_paths = {"target"};
  c.layers.push_back({"core", std::nullopt, {{"app", "core"}}});
  DependencyRule r;
  r.from.layer = "ui";
  c.rules.push_back(r);
  c.layout = EditorLayout{};
  // Inserted before `a::x`, yet expected after it: nodes are written in key order, not insertion
  // order.
  c.layout->nodes["b"] = {3, 4, std::nullopt, std::nullopt};
  c.layout->nodes["a::x"] = {1, 2, 10, std::nullopt};
  SavedView v{"main", ViewConfig{}};
  v.config.depth = 2;
  c.views.push_back(v);
  c.workspaces["rust"] = WorkspaceConfig{};
  // Fixes the spacing, order and quoting of the output. Unset optionals such as the description
  // leave no line, but the empty `to`, the false flags and the empty workspace are written out.
  // `a::x` is quoted for its colons, while `b` stays bare.
  EXPECT_EQ(write_config_toml(c),
            "ignore_paths = [\"target\"]\n"
            "\n[[layers]]\n"
            "name = \"core\"\n"
            "workspace_paths = [[\"app\", \"core\"]]\n"
            "\n[[rules]]\n"
            "from = { layer = \"ui\" }\n"
            "to = {}\n"
            "\n[layout.nodes]\n"
            "\"a::x\" = { x = 1, y = 2, width = 10 }\n"
            "b = { x = 3, y = 4 }\n"
            "\n[[views]]\n"
            "name = \"main\"\n"
            "\n[views.config]\n"
            "depth = 2\n"
            "showOnlyCircularDeps = false\n"
            "dependencyConfig = { crossPackages = false, local = false, deduplicateEdges = false, "
            "enableEdgePropagation = false }\n"
            "\n[workspaces.rust]\n");
}

}  // namespace
}  // namespace velkor::config
