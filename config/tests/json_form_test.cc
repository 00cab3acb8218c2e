/*
 * Checks the JSON reader and writer of the configuration: which texts are refused and with what
 * message and place, which are accepted, and what the writer prints. A record may be written as an
 * object or as an array of its fields in order, and both forms must read to equal ConfigFile
 * values. The last test feeds the writer's output back to the reader, so the two have to agree on
 * every field.
 */
#include "config/json_form.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor::config {
namespace {

// Stands for a read that must succeed. On failure it records the text and the error without ending
// the test, then returns an empty ConfigFile, so the caller's own comparison still runs.
ConfigFile read_ok(std::string_view text) {
  Result<ConfigFile, ConfigError> r = read_config_json(text);
  EXPECT_TRUE(r.ok()) << text << "\n -> " << (r.ok() ? "" : r.error().display());
  return r.ok() ? r.value() : ConfigFile{};
}

// Each refusal with its text and place, exactly as the user sees it.
TEST(ReadConfigJson, RefusalsNameTheFaultAndWhereTheReaderStood) {
  struct Case {
    // Many texts stop right after the faulty token. The error must still be about that token and
    // not about the missing end, which shows that a value is checked as soon as it is read.
    const char* text;
    // The whole displayed text, place included. Columns count from 1: in the case for 4294967296,
    // sixteen characters precede the ten digits, so the reader stands at column 26.
    const char* want;
  };
  // In a positional ViewConfig, [3] reports length 6, not 1: the depth is there, elements 1 to 5
  // may be missing, and the first required one is at index 6. An empty array reports 0, because
  // the depth is required. A number too large for a 64-bit integer turns into a float, so
  // 18446744073709551616 is a wrong type while 4294967296 is only a wrong value. "-0" becomes a
  // float as well, since an integer cannot keep its sign.
  const Case cases[] = {
      // The document frame.
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n  ", "EOF while parsing a value at line 2 column 2"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\"layers\":[],}", "trailing comma at line 1 column 14"},
      {"{\"ignore_paths\":[\"a\",]}", "trailing comma at line 1 column 22"},
      // Keys: exact, each known key once, even after a null.
      {"{\"layers\": [], \"layers\": []}", "duplicate field `layers` at line 1 column 23"},
      {"{\"layers\": [{\"name\": \"a\", \"description\": null, \"description\": \"x\"}]}",
       "duplicate field `description` at line 1 column 60"},
      // Missing fields point just past the record's closing brace.
      {"{\"layers\": [{}]}", "missing field `name` at line 1 column 14"},
      {"{\"rules\":[{}]}", "missing field `from` at line 1 column 12"},
      {"{\n  \"layers\": [\n    {\"description\": \"x\"}\n  ]\n}", "missing field `name` at line 3 column 24"},
      {"{\"views\":[{\"name\":\"v\",\"config\":{\"depth\":1}}]}",
       "missing field `dependencyConfig` at line 1 column 42"},
      {"{\"views\":[{\"name\":\"v\",\"config\":{\"depth\":1,\"dependencyConfig\":{\"crossPackages\":true,"
       "\"local\":true,\"deduplicateEdges\":true}}}]}",
       "missing field `enableEdgePropagation` at line 1 column 120"},
      // Wrong kinds.
      {"{\"layers\": null}", "invalid type: null, expected a sequence at line 1 column 15"},
      {"{\"layers\":[{\"workspace_paths\":[\"apps::web\"]}]}",
       "invalid type: string \"apps::web\", expected a sequence at line 1 column 42"},
      {"{\"dependencies\":[{\"from\":\"a::b\",\"to\":[\"c\"]}]}",
       "invalid type: string \"a::b\", expected a sequence at line 1 column 31"},
      {"{\"layers\":[3]}", "invalid type: integer `3`, expected struct Layer at line 1 column 12"},
      {"{\"layers\":[{\"name\":[]}]}", "invalid type: sequence, expected a string at line 1 column 19"},
      {"{\"workspaces\":[]}", "invalid type: sequence, expected a map at line 1 column 14"},
      {"{\"workspaces\":{\"rust\":true}}",
       "invalid type: boolean `true`, expected struct WorkspaceConfig at line 1 column 26"},
      {"{\"views\":[[\"v\",[1,[],null,null,null,null]]]}",
       "invalid type: null, expected a boolean at line 1 column 40"},
      // The positional form.
      {"{\"views\":[[\"v\",[3]]]}", "invalid length 6, expected struct ViewConfig with 8 elements at line 1 column 18"},
      {"{\"views\":[[\"v\",[]]]}", "invalid length 0, expected struct ViewConfig with 8 elements at line 1 column 17"},
      {"{\"views\":[[\"v\",[1,[],null,null,null,false,[true]]]]}",
       "invalid length 1, expected struct DependencyGraphConfig with 4 elements at line 1 column 48"},
      {"{\"views\":[[\"v\",[1,[],null,null,null,false,[true,true,true,true,true]]]]}",
       "trailing characters at line 1 column 64"},
      {"{\"rules\":[[{}]]}", "invalid length 1, expected struct DependencyRule with 3 elements at line 1 column 14"},
      // Integers: the range of the field, never a float or a string.
      {"{\"views\":[[\"v\",[4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 26"},
      {"{\"views\":[[\"v\",[-1", "invalid value: integer `-1`, expected u32 at line 1 column 18"},
      {"{\"views\":[[\"v\",[1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 19"},
      {"{\"views\":[[\"v\",[-0", "invalid type: floating point `-0.0`, expected u32 at line 1 column 18"},
      {"{\"views\":[[\"v\",[1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 19"},
      {"{\"views\":[[\"v\",[18446744073709551616",
       "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 36"},
      {"{\"views\":[[\"v\",[0.000001", "invalid type: floating point `1e-6`, expected u32 at line 1 column 24"},
      {"{\"views\":[[\"v\",[\"3\"", "invalid type: string \"3\", expected u32 at line 1 column 19"},
      {"{\"views\":[[\"v\",[1e400", "number out of range at line 1 column 21"},
      {"{\"views\":[[\"v\",[01", "invalid number at line 1 column 18"},
      {"{\"views\":[[\"v\",[1.]", "invalid number at line 1 column 19"},
      {"{\"views\":[[\"v\",[-x", "invalid number at line 1 column 18"},
      {"{\"layout\":{\"nodes\":{\"a\":[2147483648,0]}}}",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 35"},
      {"{\"layout\":{\"nodes\":{\"a\":[10.5,0]}}}", "invalid type: floating point `10.5`, expected i32 at line 1 column 29"},
      {"{\"layout\":{\"nodes\":{\"a\":[-9223372036854775809,0]}}}",
       "invalid type: floating point `-9.223372036854776e18`, expected i32 at line 1 column 45"},
      // Syntax inside values, also under keys that are skipped.
      {"{\"layers\":[],\"rules\":tru}", "expected ident at line 1 column 25"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":[1 2]}", "expected `,` or `]` at line 1 column 9"},
      {"{\"a\":[1,]}", "expected value at line 1 column 9"},
      {"{\"a\":{\"b\":[{}],\"c\":", "EOF while parsing a value at line 1 column 19"},
      {"{\"a\":[[[", "EOF while parsing a list at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a", "EOF while parsing a string at line 1 column 3"},
      {"{\"layers\"", "EOF while parsing an object at line 1 column 9"},
      {"{\"layers\":[", "EOF while parsing a list at line 1 column 11"},
      {"{\"a\":\"\\x\"}", "invalid escape at line 1 column 8"},
      {"{\"layers\":[{\"name\":\"a\tb\"}]}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"},
      {"{\"layers\":[{\"name\":\"\\uDC00\"}]}", "lone leading surrogate in hex escape at line 1 column 26"},
      {"{\"layers\":[{\"name\":\"\\uD800x\"}]}", "unexpected end of hex escape at line 1 column 26"},
      {"{\"layers\":[{\"name\":\"\\uD800\\u0041\"}]}", "lone leading surrogate in hex escape at line 1 column 32"},
      {"{\"layers\":[{\"name\":\"\\u12", "EOF while parsing a string at line 1 column 24"},
      // The optional layout: null, a broken literal, the end of the text.
      {"{\"layout\":nul}", "expected ident at line 1 column 14"},
      {"{\"layout\":", "EOF while parsing a value at line 1 column 10"},
  };
  for (const Case& c : cases) {
    Result<ConfigFile, ConfigError> r = read_config_json(c.text);
    // Ends the test if a text is accepted, because the next line reads the error.
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().display(), c.want) << c.text;
  }
}

TEST(ReadConfigJson, EmptyFormsAndUnknownKeysDeclareNothing) {
  // An empty array is the positional form with all fields left out. "Layers" differs from the
  // known key by its capital, so it is skipped like any unknown key, whatever its value holds.
  for (const char* text : {"{}", "[]", " {}\n", "{\"Layers\": [{\"name\": \"x\"}]}",
                           "{\"color\": {\"deep\": [1, -2.5e3, {\"x\": null}, [[[]]], \"\\u00e9\"]}, \"n\": false}"}) {
    EXPECT_EQ(read_ok(text), ConfigFile{}) << text;
  }
}

TEST(ReadConfigJson, ObjectAndPositionalFormsGiveTheSameRecords) {
  // The forms may be mixed: dependencyConfig is an array inside an object here, and so is the
  // layer of the rust section. The unknown "color" is skipped inside a record too.
  const ConfigFile object = read_ok(R"({
    "layers": [{"name": "core", "description": "base", "workspace_paths": [["apps", "web"], ["core"]], "color": 1}],
    "rules": [{"from": {"layer": "core"}, "to": {"workspace_path": ["lib"]}, "description": "ok"}],
    "layout": {"nodes": {"a": {"x": -2147483648, "y": 2, "width": null, "height": 7}}},
    "ignore_paths": ["target", "dist"],
    "views": [{"name": "v", "config": {"depth": 4294967295, "dependencyConfig": [true, false, true, true]}}],
    "dependencies": [{"from": ["web"], "to": ["billing", "api"], "via": "events"}],
    "workspaces": {"rust": {"layers": [["r"]]}, "cobol": {}}
  })");
  // Fields stand in fixed order: layers, rules, layout, ignore paths, views, dependencies,
  // workspaces. A null holds the place of an unset field, as in [null, ["lib"]], and optional
  // fields at the end may be left out, as in ["r"]. Nodes and workspaces are maps with free keys,
  // so they stay objects in this form.
  const ConfigFile positional = read_ok(R"([
    [["core", "base", [["apps", "web"], ["core"]]]],
    [[["core"], [null, ["lib"]], "ok"]],
    [{"a": [-2147483648, 2, null, 7]}],
    ["target", "dist"],
    [["v", [4294967295, [], null, null, null, false, [true, false, true, true]]]],
    [[["web"], ["billing", "api"], "events"]],
    {"rust": [[["r"]]], "cobol": []}
  ])");
  EXPECT_EQ(object, positional);

  // Equal readings could still be wrong in the same way, so both are also held against a value
  // built by hand.
  ConfigFile want;
  want.layers = {Layer{"core", "base", {{"apps", "web"}, {"core"}}}};
  want.rules = {DependencyRule{{"core", std::nullopt}, {std::nullopt, ModulePath{"lib"}}, "ok"}};
  // The smallest 32-bit signed value, and in the view below the largest unsigned one: both ends of
  // the ranges must be accepted.
  want.layout = EditorLayout{{{"a", NodeLayout{-2147483648, 2, std::nullopt, 7}}}};
  want.ignore_paths = {"target", "dist"};
  ViewConfig view;
  view.depth = 4294967295u;
  view.dependency_config = {true, false, true, true};
  want.views = {SavedView{"v", view}};
  want.dependencies = {DeclaredDependency{{"web"}, {"billing", "api"}, "events", std::nullopt}};
  want.workspaces["rust"].layers = {Layer{"r", std::nullopt, {}}};
  // Indexing alone creates the empty section. The key needs no known language; "cobol" is kept
  // like the others.
  want.workspaces["cobol"];
  EXPECT_EQ(object, want);
}

TEST(ReadConfigJson, DefaultsNullsAndRepeatedMapKeys) {
  // Optional fields appear here as null or not at all, and both must read the same way. The key
  // "java" is repeated on purpose.
  const ConfigFile c = read_ok(R"({
    "layout": null,
    "layers": [["only-name"]],
    "rules": [{"from": {}, "to": {"layer": null, "workspace_path": null}}],
    "views": [{"name": "v", "config": {"depth": 0, "minLoc": null,
               "dependencyConfig": {"crossPackages": false, "local": true,
                                    "deduplicateEdges": false, "enableEdgePropagation": true}}}],
    "workspaces": {"java": {"layers": [["first"]]}, "java": {"layers": [["second"]]}, "rust": {}, "Rust": {}}
  })");
  EXPECT_FALSE(c.layout.has_value());
  EXPECT_EQ(c.layers, (std::vector<Layer>{Layer{"only-name", std::nullopt, {}}}));
  // Ends given as {} or with only nulls equal those of a default rule.
  EXPECT_EQ(c.rules, (std::vector<DependencyRule>{DependencyRule{}}));
  const ViewConfig& v = c.views.at(0).config;
  EXPECT_TRUE(v.selected_packages.empty());
  EXPECT_FALSE(v.show_only_circular_deps);
  EXPECT_FALSE(v.min_loc.has_value());
  EXPECT_FALSE(v.deselected_nodes.has_value());
  // Three sections from four entries: the two "java" entries become one, while "rust" and "Rust"
  // stay apart.
  EXPECT_EQ(c.workspaces.size(), 3u);
  // In a map the last entry for a key wins, unlike the fields of a record, where a repeated key is
  // refused.
  EXPECT_EQ(c.workspaces.at("java").layers.at(0).name, "second");

  // An empty object or array gives a layout that is present but has no nodes, whereas the null
  // above gives none at all.
  EXPECT_EQ(read_ok(R"({"layout": {}})").layout, EditorLayout{});
  EXPECT_EQ(read_ok(R"({"layout": []})").layout, EditorLayout{});
}

TEST(ReadConfigJson, StringEscapesResolve) {
  // The raw string passes the backslashes through untouched, so the reader resolves the escapes
  // and not the C++ compiler.
  const ConfigFile c = read_ok(R"({"ignore_paths": ["a\"b\\c\/d\b\f\n\r\t", "\u00e9\uD83D\uDE00", "日本"]})");
  // The pair D83D DE00 is one character: 0x3D shifted left by 10 is 0xF400, plus 0x200 and 0x10000
  // gives U+1F600, or F0 9F 98 80 in UTF-8. Text that is not escaped passes through as it stands.
  EXPECT_EQ(c.ignore_paths, (std::vector<std::string>{"a\"b\\c/d\b\f\n\r\t", "\xC3\xA9\xF0\x9F\x98\x80", "日本"}));
}

TEST(ReadConfigJson, SkippedValuesNestWithoutBound) {
  // An unknown key may hold any depth; the reader keeps no stack frame per level.
  const std::size_t depth = 200000;
  // The known key comes after the deep value, so the read succeeds only if the reader returns to
  // the outer object at the right bracket.
  std::string text = "{\"deep\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"ignore_paths\": [\"x\"]}";
  EXPECT_EQ(read_ok(text).ignore_paths, std::vector<std::string>{"x"});
  std::string unclosed = "{\"deep\": " + std::string(depth, '{');
  EXPECT_FALSE(read_config_json(unclosed).ok());
}

TEST(ReadConfigJson, EveryCutOfADocumentIsRefusedWithAPlace) {
  // The text mixes objects, arrays, numbers, literals, escapes and skipped values, so that cuts
  // fall inside each of these.
  const std::string text = R"({"layers": [["a", null, [["x", "y"]]]], "rules": [{"from": {}, "to": {"layer": "b"}}],
    "layout": {"nodes": {"n": [1, -2, 3]}}, "views": [["v", [1, ["p"], null, 0, 9, true, [true, false, true, false]]]],
    "skip": [1.5e-3, "\u00e9\n", {"k": [true, null]}], "workspaces": {"go": {}}})";
  // The full text has to be valid first; otherwise the refusals below might have a cause other
  // than the cut.
  ASSERT_TRUE(read_config_json(text).ok());
  // Runs from the empty text up to the one that lacks only the final brace. That brace closes the
  // whole document, so no shorter piece is complete.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    Result<ConfigFile, ConfigError> r = read_config_json(text.substr(0, cut));
    ASSERT_FALSE(r.ok()) << cut;
    // The position of an error is optional, so its presence is checked on its own.
    EXPECT_TRUE(r.error().position.has_value()) << cut << ": " << r.error().message;
  }
}

TEST(WriteConfigJson, KeysInOrderEmptyValuesLeftOut) {
  EXPECT_EQ(write_config_json(ConfigFile{}), "{}");

  ConfigFile one;
  one.dependencies = {DeclaredDependency{{"web"}, {"billing", "api"}, "events", std::nullopt}};
  // The description is unset and its key is left out. Each level is indented by two spaces, and no
  // line break follows the last brace.
  EXPECT_EQ(write_config_json(one),
            "{\n"
            "  \"dependencies\": [\n"
            "    {\n"
            "      \"from\": [\n"
            "        \"web\"\n"
            "      ],\n"
            "      \"to\": [\n"
            "        \"billing\",\n"
            "        \"api\"\n"
            "      ],\n"
            "      \"via\": \"events\"\n"
            "    }\n"
            "  ]\n"
            "}");

  ConfigFile c;
  ViewConfig view;
  view.depth = 2;
  c.views = {SavedView{"v", view}};
  // An empty section is still written, as "rust": {}, because its key alone is information.
  c.workspaces["rust"];
  // The layout is present but has no nodes, so it prints as {}; an absent layout would leave out
  // the key, as in the rust section.
  c.workspaces["go"].layout = EditorLayout{};
  c.rules = {DependencyRule{}};
  // Given as b, then a, but written in key order.
  c.layout = EditorLayout{{{"b", NodeLayout{1, 2, 3, std::nullopt}}, {"a", NodeLayout{0, 0, {}, {}}}}};
  // Required fields are written whatever their value: zero coordinates, false flags and the empty
  // ends of a rule all appear. Empty lists such as the selected packages and unset optional fields
  // do not.
  EXPECT_EQ(write_config_json(c),
            R"({
  "rules": [
    {
      "from": {},
      "to": {}
    }
  ],
  "layout": {
    "nodes": {
      "a": {
        "x": 0,
        "y": 0
      },
      "b": {
        "x": 1,
        "y": 2,
        "width": 3
      }
    }
  },
  "views": [
    {
      "name": "v",
      "config": {
        "depth": 2,
        "showOnlyCircularDeps": false,
        "dependencyConfig": {
          "crossPackages": false,
          "local": false,
          "deduplicateEdges": false,
          "enableEdgePropagation": false
        }
      }
    }
  ],
  "workspaces": {
    "go": {
      "layout": {}
    },
    "rust": {}
  }
})");
}

TEST(WriteConfigJson, RoundTripsEveryField) {
  ConfigFile c;
  // Quotes and a line break test the escaping. The empty path among the workspace paths and the
  // empty layer name must come back as they are, not be dropped.
  c.layers = {Layer{"core", "the \"base\"\n", {{"apps", "web"}, {}}}, Layer{"", std::nullopt, {}}};
  // The second end has a path that is set but empty, which must not come back as unset.
  c.rules = {DependencyRule{{"a", ModulePath{"x", "y"}}, {std::nullopt, ModulePath{}}, "d"}};
  // Covers both ends of the signed 32-bit range, and a height of 0 that must not be taken for a
  // missing one.
  c.layout = EditorLayout{{{"n::1", NodeLayout{-1, 2147483647, -2147483648, 0}}}};
  // The reader refuses raw characters up to U+001F inside strings, so the writer has to escape
  // \x01; \x7f lies outside that range.
  c.ignore_paths = {"target", "\x01\x7f"};
  ViewConfig v;
  v.depth = 4294967295u;
  v.selected_packages = {"p"};
  // A list that is set but empty differs from an unset one, so the writer must not leave it out as
  // it does the plain empty lists.
  v.deselected_nodes = std::vector<ModulePath>{};
  // Zero is a real limit here and must stay distinct from no limit.
  v.min_loc = 0;
  v.max_loc = 4294967295u;
  v.show_only_circular_deps = true;
  v.dependency_config = {true, true, false, true};
  v.expanded_nodes = std::vector<ModulePath>{{"a", "b"}};
  c.views = {SavedView{"All", v}};
  c.dependencies = {DeclaredDependency{{"a"}, {"b", "c"}, std::nullopt, "why"}};
  // The section reuses the top-level values, so the same records also have to survive one level
  // deeper.
  c.workspaces["rust"] = WorkspaceConfig{c.layers, c.rules, c.layout, c.views};
  c.workspaces["z"] = WorkspaceConfig{};
  EXPECT_EQ(read_ok(write_config_json(c)), c);
}

}  // namespace
}  // namespace velkor::config
