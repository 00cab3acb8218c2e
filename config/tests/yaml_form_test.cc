/*
 * Checks how YAML text becomes a ConfigFile, how refusals are worded and placed, and what the
 * writer emits. One helper returns the value read, another the full display text of the error,
 * which can carry a path to the value, the reason and a position. The tests move from the document
 * frame through scalars, schema faults and aliases to the limits on expansion and nesting. The
 * writer is then checked by reading its text back and by comparing one small file exactly.
 */
#include "config/yaml_form.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor::config {
namespace {

// The display text of the error, or "ok".
std::string read_error(const std::string& text) {
  auto r = read_config_yaml(text);
  return r.ok() ? "ok" : r.error().display();
}

// On failure the test is marked failed and an empty ConfigFile returned, so checks that index into
// the result use ASSERT on the size or at() first.
ConfigFile read_ok(const std::string& text) {
  auto r = read_config_yaml(text);
  EXPECT_TRUE(r.ok()) << text << "\n -> " << (r.ok() ? "" : r.error().display());
  return r.ok() ? std::move(r).value() : ConfigFile{};
}

// The lines passed in must be indented by six spaces and end with a line break, because
// dependencyConfig is appended at that depth and has to land in the same mapping.
std::string view_with(const std::string& config_lines) {
  return "views:\n  - name: v\n    config:\n" + config_lines +
         "      dependencyConfig: {crossPackages: true, local: true, deduplicateEdges: true, "
         "enableEdgePropagation: true}\n";
}

TEST(ReadConfigYaml, DocumentFrame) {
  // Empty text, comments alone, bare document markers and an empty mapping all give the default
  // configuration.
  for (const char* text : {"", "# only a comment\n\n# another\n", "---\n", "--- \n...\n", "{}"}) {
    EXPECT_EQ(read_ok(text), ConfigFile{}) << text;
  }
  // The closing `---` opens a second document, and that is refused even though nothing follows it.
  EXPECT_EQ(read_error("---\nlayers: []\n---\n"),
            "deserializing from YAML containing more than one document is not supported");
  EXPECT_EQ(read_error("a: 1\n---\nb: 2\n"),
            "deserializing from YAML containing more than one document is not supported");
  // JSON objects are flow mappings.
  const ConfigFile json = read_ok(R"({"layers": [{"name": "core", "workspace_paths": [["a", "b"]]}]})");
  ASSERT_EQ(json.layers.size(), 1u);
  EXPECT_EQ(json.layers[0].workspace_paths, (std::vector<ModulePath>{{"a", "b"}}));
  // A trailing end marker closes the one document without opening another.
  EXPECT_EQ(read_error("layers: []\n...\n"), "ok");
}

TEST(ReadConfigYaml, EmptyValuesAndNullWords) {
  // A key with nothing after it counts as not given: the list is empty, the layout unset, and the
  // workspace exists with default contents.
  ConfigFile c = read_ok("layers:\nlayout:\nworkspaces:\n  rust:\n");
  EXPECT_TRUE(c.layers.empty());
  EXPECT_FALSE(c.layout.has_value());
  ASSERT_EQ(c.workspaces.count("rust"), 1u);
  EXPECT_EQ(c.workspaces.at("rust"), WorkspaceConfig{});

  // Braces make a layout that is present and empty, while `~` and `NULL` leave it unset.
  EXPECT_EQ(read_ok("layout: {}\n").layout, EditorLayout{});
  EXPECT_FALSE(read_ok("layout: ~\n").layout.has_value());
  EXPECT_FALSE(read_ok("layout: NULL\n").layout.has_value());

  // An explicit null is stricter than an empty value: `layers:` alone is accepted above, but
  // `layers: ~` is refused, and so is a null workspace.
  EXPECT_EQ(read_error("layers: ~\n"), "layers: invalid type: unit value, expected a sequence at line 1 column 9");
  EXPECT_EQ(read_error("workspaces:\n  rust: ~\n"),
            "workspaces.rust: invalid type: unit value, expected struct WorkspaceConfig at line 2 column 9");
  // An empty record takes its defaults, so its first required key is missing.
  EXPECT_EQ(read_error("layers:\n  -\n"), "layers[0]: missing field `name` at line 2 column 4");
  // An empty value is placed right after its indicator. `    config:` takes eleven characters, so
  // the position is column 12.
  EXPECT_EQ(read_error("views:\n  - name: v\n    config:\n"),
            "views[0].config: missing field `depth` at line 3 column 12");
  // An empty selector is accepted with neither side.
  ConfigFile rules = read_ok("rules:\n  - from:\n    to: {layer: core}\n");
  ASSERT_EQ(rules.rules.size(), 1u);
  EXPECT_EQ(rules.rules[0].from, DependencySelector{});
  EXPECT_EQ(rules.rules[0].to.layer, "core");
}

TEST(ReadConfigYaml, TextsTakeAnyScalarUnresolved) {
  struct Case {
    const char* name_value;
    const char* want;
  };
  // A required text takes the scalar's characters as they stand: `~` stays a tilde, nothing
  // becomes an empty string, and the `!!int` tag has no effect. The block text is indented by six
  // spaces to lie deeper than the `name` key, and it keeps its final line break.
  const Case cases[] = {
      {"123", "123"},   {"true", "true"}, {"~", "~"},  {"", ""},        {"'quoted'", "quoted"},
      {"\"a\\tb\"", "a\tb"}, {"|\n      two\n", "two\n"}, {"!!int 5", "5"},
  };
  for (const Case& c : cases) {
    ConfigFile f = read_ok(std::string("layers:\n  - name: ") + c.name_value + "\n");
    ASSERT_EQ(f.layers.size(), 1u) << c.name_value;
    EXPECT_EQ(f.layers[0].name, c.want) << c.name_value;
  }

  struct Optional {
    const char* value;
    std::optional<std::string> want;
  };
  // For an optional text only a plain null word, an empty value or a `!!null` tag means absent.
  // Quotes or a `!!str` tag turn the same characters into text, so `"null"` reads as the word and
  // `''` as an empty string that is present.
  const Optional optionals[] = {
      {"", std::nullopt},  {"null", std::nullopt}, {"~", std::nullopt},      {"\"null\"", "null"},
      {"''", ""},          {"!!str ~", "~"},       {"!!null ~", std::nullopt}, {"plain text", "plain text"},
  };
  for (const Optional& o : optionals) {
    ConfigFile f = read_ok(std::string("layers:\n  - name: n\n    description: ") + o.value + "\n");
    ASSERT_EQ(f.layers.size(), 1u) << o.value;
    EXPECT_EQ(f.layers[0].description, o.want) << o.value;
  }
  // `!!null` on something that isn't a null word is an error. Column 31 is where the tag starts,
  // not the `x` behind it.
  EXPECT_EQ(read_error("dependencies:\n  - {from: [a], to: [b], via: !!null x}\n"),
            "dependencies[0].via: invalid value: string \"x\", expected null at line 2 column 31");
  EXPECT_EQ(read_error("layers:\n  - name: {a: 1}\n"),
            "layers[0].name: invalid type: map, expected a string at line 2 column 11");
}

TEST(ReadConfigYaml, NumbersAndBooleansFromPlainScalars) {
  struct Case {
    const char* depth;
    const char* want;  // the depth read, or the error message
  };
  // Hexadecimal, octal and binary prefixes and a leading plus are understood, but `010`, `1_000`
  // and `0x-1` stay strings and quoting a number makes it one as well. `1.0` is a float and isn't
  // converted. 4294967295 is the largest depth; one more is a number of the right kind but out of
  // range, hence "invalid value" in place of "invalid type".
  const Case cases[] = {
      {"0x10", "16"},
      {"+7", "7"},
      {"0o17", "15"},
      {"0b101", "5"},
      {"4294967295", "4294967295"},
      {"010", "invalid type: string \"010\", expected u32"},
      {"\"3\"", "invalid type: string \"3\", expected u32"},
      {"1.0", "invalid type: floating point `1.0`, expected u32"},
      {"-1", "invalid type: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"0x-1", "invalid type: string \"0x-1\", expected u32"},
      {"", "invalid type: unit value, expected u32"},
      {"true", "invalid type: boolean `true`, expected u32"},
      {"1_000", "invalid type: string \"1_000\", expected u32"},
      {".inf", "invalid type: floating point `inf`, expected u32"},
  };
  for (const Case& c : cases) {
    auto r = read_config_yaml(view_with(std::string("      depth: ") + c.depth + "\n"));
    std::string got;
    // Uses the bare message, without the path and position that the display text adds, so the
    // table holds only the reason.
    got = r.ok() ? std::to_string(r->views.at(0).config.depth) : r.error().message;
    EXPECT_EQ(got, c.want) << "depth: " << c.depth;
  }

  struct Signed {
    const char* x;
    const char* want;
  };
  // The sign goes before the prefix, so `-0x10` is -16. The limits are those of a 32-bit signed
  // integer: -2147483648 is accepted and 2147483648 refused. 2^64 is still recognised as an
  // integer and is shown with the suffix "as i128".
  const Signed xs[] = {
      {"-0x10", "-16"},
      {"-2147483648", "-2147483648"},
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"10.5", "invalid type: floating point `10.5`, expected i32"},
      {"18446744073709551616", "invalid value: integer `18446744073709551616` as i128, expected i32"},
  };
  for (const Signed& s : xs) {
    auto r = read_config_yaml(std::string("layout:\n  nodes:\n    a: {x: ") + s.x + ", y: 0}\n");
    const std::string got = r.ok() ? std::to_string(r->layout->nodes.at("a").x) : r.error().message;
    EXPECT_EQ(got, s.want) << "x: " << s.x;
  }

  const std::string flags = "views:\n  - name: v\n    config:\n      depth: 1\n      dependencyConfig:\n";
  // `yes` is plain text to this reader, not a boolean, and a quoted `true` is refused in the same
  // way.
  EXPECT_EQ(read_error(flags + "        crossPackages: yes\n"),
            "views[0].config.dependencyConfig.crossPackages: invalid type: string \"yes\", expected a boolean at "
            "line 6 column 24");
  EXPECT_EQ(read_error(flags + "        crossPackages: \"true\"\n"),
            "views[0].config.dependencyConfig.crossPackages: invalid type: string \"true\", expected a boolean at "
            "line 6 column 24");
  // Capitalised forms are accepted. `|-` strips the final line break, leaving exactly `true`, and
  // the `!!bool` tag lets that block scalar count as a boolean although it isn't plain.
  ConfigFile f = read_ok(flags +
                         "        crossPackages: TRUE\n        local: False\n        deduplicateEdges: !!bool |-\n"
                         "          true\n        enableEdgePropagation: !!bool false\n");
  EXPECT_EQ(f.views.at(0).config.dependency_config, (DependencyGraphConfig{true, false, true, false}));
}

TEST(ReadConfigYaml, SchemaErrorsNameTheirPlace) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"layers:\n  - workspace_paths: [apps::web]\n    name: n\n",
       "layers[0].workspace_paths[0]: invalid type: string \"apps::web\", expected a sequence at line 2 column 23"},
      {"dependencies:\n  - from: a::b\n    to: [b]\n",
       "dependencies[0].from: invalid type: string \"a::b\", expected a sequence at line 2 column 11"},
      {"layers:\n  - name: a\n    name: b\n", "layers[0]: duplicate field `name` at line 2 column 5"},
      {"layers: []\nlayers: []\n", "duplicate field `layers`"},
      {"rules:\n  - description: x\n", "rules[0]: missing field `from` at line 2 column 5"},
      {"views:\n  - name: v\n    config:\n      depth: 1\n      dependencyConfig: [true, true, true, true]\n",
       "views[0].config.dependencyConfig: invalid type: sequence, expected struct DependencyGraphConfig at line 5 "
       "column 25"},
      {"layers:\n  - {name: n, workspace_paths: [[a]]}\n  - 5\n",
       "layers[1]: invalid type: integer `5`, expected struct Layer at line 3 column 5"},
      {"workspaces: [rust]\n", "workspaces: invalid type: sequence, expected a map at line 1 column 13"},
      {"layout:\n  nodes:\n    a: {x: 1}\n", "layout.nodes.a: missing field `y` at line 3 column 8"},
      {"layers:\n  - ? [a]\n    : x\n", "layers[0]: invalid type: sequence, expected field identifier at line 2 column 7"},
      {"[1, 2]\n", "invalid type: sequence, expected struct ConfigFile"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.want) << c.text;
}

TEST(ReadConfigYaml, KeysAreExactAndUnknownKeysSkipped) {
  // The quoted `"layers"` is the same key as the plain one, while `Layers` and `Name` are unknown
  // for their capitals and skipped. Workspace names are compared exactly as well, so `rust` and
  // `Rust` are two entries.
  ConfigFile c = read_ok(
      "Layers: [{name: skipped}]\n"
      "color: {deep: [1, 2, {x: y}]}\n"
      "\"layers\":\n  - name: core\n    Name: other\n    extra: [1, 2]\n"
      "workspaces:\n  rust: {}\n  Rust: {layers: [{name: r}]}\n");
  ASSERT_EQ(c.layers.size(), 1u);
  EXPECT_EQ(c.layers[0].name, "core");
  EXPECT_EQ(c.workspaces.size(), 2u);
  // The later of two equal map keys wins.
  ConfigFile twice = read_ok("workspaces:\n  rust: {layers: [{name: a}]}\n  rust: {layers: [{name: b}]}\n");
  // This applies to keys of a map such as workspace names. A repeated record field is refused
  // instead.
  ASSERT_EQ(twice.workspaces.size(), 1u);
  EXPECT_EQ(twice.workspaces.at("rust").layers.at(0).name, "b");
}

TEST(ReadConfigYaml, AnchorsAliasesAndMergeKeys) {
  // `defs` is an unknown key whose value is skipped, but anchors defined inside it can still be
  // used later, and more than once.
  ConfigFile c = read_ok(
      "defs:\n  core: &core {name: core, workspace_paths: [[core]]}\n"
      "layers:\n  - *core\n  - *core\n");
  ASSERT_EQ(c.layers.size(), 2u);
  EXPECT_EQ(c.layers[1].workspace_paths, std::vector<ModulePath>{{"core"}});
  // Merge keys are not applied.
  EXPECT_EQ(read_error("defs:\n  base: &base {name: core}\nlayers:\n  - <<: *base\n    description: d\n"),
            "layers[0]: missing field `name` at line 4 column 5");
  // An error inside an aliased node: the alias's place, the anchor's position.
  EXPECT_EQ(read_error("defs:\n  bad: &bad {name: [x]}\nlayers:\n  - *bad\n"),
            "layers[0].name: invalid type: sequence, expected a string at line 2 column 20");
  // A value whose key is an alias shows the key as "?".
  EXPECT_EQ(read_error("defs: &k name\nlayers:\n  - *k : [x]\n"),
            "layers[0].?: invalid type: sequence, expected a string at line 3 column 10");
  // An undefined alias is reported by position alone, without the path of the element it stands
  // in.
  EXPECT_EQ(read_error("layers:\n  - *missing\n"), "unknown anchor at line 2 column 5");
}

// Builds the document of anchored aliases: three unknown keys holding a
// segment s, a sequence p of 100 aliases of s and a sequence ps of 100
// aliases of p, then a layer whose paths are *ps followed by `copies`
// aliases of that layer.
std::string laughs(int copies) {
  // Sharing makes the growth: a short text with two sequences of 100 aliases each unfolds to 100
  // paths of 100 segments for a single layer.
  std::string t = "s: &s seg\np: &p [";
  for (int i = 0; i < 100; ++i) t += i ? ", *s" : "*s";
  t += "]\nps: &ps [";
  for (int i = 0; i < 100; ++i) t += i ? ", *p" : "*p";
  t += "]\nlayers:\n  - &l {name: n, workspace_paths: *ps}\n";
  for (int i = 0; i < copies; ++i) t += "  - *l\n";
  return t;
}

// The budget is 100 expansions for each event in the input. One layer costs 1 for `*ps`, 100 for
// the `*p` inside and 100 times 100 for `*s`, which makes 10,101; an alias of the layer adds
// itself. Three layers come to 30,305, still under 31,800, and a fourth would bring the total to
// 40,407.
TEST(ReadConfigYaml, AliasExpansionBudget) {
  // 318 events, a budget of 31,800: the first layer costs 10,101
  // expansions and each alias of it 10,102, so the fourth layer breaks it.
  EXPECT_EQ(read_error(laughs(99)), "repetition limit exceeded");
  // 220 events: 20,203 expansions against 22,000.
  ConfigFile two = read_ok(laughs(1));
  // Below the budget the aliases are really unfolded, so the copied layer holds its full set of
  // paths.
  ASSERT_EQ(two.layers.size(), 2u);
  EXPECT_EQ(two.layers[1].workspace_paths.size(), 100u);
  EXPECT_EQ(two.layers[1].workspace_paths[99].size(), 100u);
}

TEST(ReadConfigYaml, SyntaxFaults) {
  // The parser's words with its positions.
  EXPECT_EQ(read_error("layers: [{name: a}\n"),
            "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 9");
  // A fault after a complete configuration still fails the read.
  EXPECT_EQ(read_error("layers: []\nrules: [\n"),
            "did not find expected node content at line 3 column 1, while parsing a flow node");
  // A schema fault met before the syntax fault is reported instead.
  EXPECT_EQ(read_error("layers: ~\nrules: [\n"),
            "layers: invalid type: unit value, expected a sequence at line 1 column 9");
  // Column 5 is the second colon, where a nested mapping would have to begin on the same line.
  EXPECT_EQ(read_error("a: b: c\n"), "mapping values are not allowed in this context at line 1 column 5");
}

TEST(ReadConfigYaml, NestingIsBounded) {
  // `layers` follows the nested value, so finding one layer afterwards proves that the reader got
  // past the brackets and carried on.
  const auto nested = [](int depth) {
    return "junk: " + std::string(depth, '[') + std::string(depth, ']') + "\nlayers: [{name: a}]\n";
  };
  // 127 sequences inside the root mapping: passed over.
  EXPECT_EQ(read_ok(nested(127)).layers.size(), 1u);
  // `junk: ` takes six characters, so bracket n stands in column 6 + n and the refused 128th in
  // column 134. The root mapping counts as a level too, which leaves room for 127 sequences.
  EXPECT_EQ(read_error(nested(128)), "recursion limit exceeded at line 1 column 134");
  // Far deeper input stops at the same place instead of costing minutes.
  EXPECT_EQ(read_error(nested(1000000)), "recursion limit exceeded at line 1 column 134");
}

ConfigFile sample() {
  ConfigFile c;
  c.layers.push_back({"core", "the \"core\" layer:\n  kept", {{"app", "core"}, {"lib"}}});
  c.layers.push_back({"", std::nullopt, {}});
  // Each of these strings would change meaning or break the syntax if written plainly in the wrong
  // place: a number, null words, a comment sign, a list dash, a bracket. The writer has to emit
  // them so that they come back as the same text.
  c.layers.push_back({"123", "yes", {{"", "null", "~", "a b", "#x", "- y", "[z]"}}});
  DependencyRule r;
  r.to.layer = "core";
  r.to.workspace_path = ModulePath{"app", "core"};
  // Mixes a tab, a control character, two Unicode line separators, a byte order mark and a
  // character of four UTF-8 bytes, all of which must return unchanged.
  r.description = "\t tab \x7f del \xc2\x85 next-line \xe2\x80\xa8 sep \xef\xbb\xbf bom \xf0\x9f\x98\x80";
  c.rules.push_back(r);
  c.layout = EditorLayout{};
  c.layout->nodes["app::core"] = {10, -20, 300, std::nullopt};
  c.layout->nodes["b"] = {-2147483647 - 1, 2147483647, std::nullopt, 5};
  // `TRUE` is an entry of a text list and must not come back as a boolean.
  c.ignore_paths = {"target", "node_modules", "TRUE"};
  SavedView v;
  v.name = "main";
  v.config.depth = 4294967295u;
  v.config.selected_packages = {"app"};
  // Set but empty, which has to stay distinct from unset after the round trip.
  v.config.deselected_nodes = std::vector<ModulePath>{};
  v.config.min_loc = 0;
  v.config.dependency_config = {true, false, true, false};
  v.config.expanded_nodes = std::vector<ModulePath>{{"app", "core"}};
  c.views.push_back(v);
  c.dependencies.push_back({{"app", "a"}, {"app", "b"}, "http", std::nullopt});
  c.dependencies.push_back({{}, {"x"}, std::nullopt, "d"});
  c.workspaces["rust"] = WorkspaceConfig{};
  WorkspaceConfig go;
  go.layers.push_back({"g", std::nullopt, {{"g"}}});
  go.layout = EditorLayout{};
  go.views.push_back(v);
  c.workspaces["go"] = go;
  // Unquoted, the colon and space would end the key early.
  c.workspaces["key: with colon"] = WorkspaceConfig{};
  return c;
}

TEST(WriteConfigYaml, RoundTripsThroughTheReader) {
  const ConfigFile c = sample();
  const std::string text = write_config_yaml(c);
  EXPECT_EQ(read_ok(text), c) << text;
  // A second pass gives identical text, so reading and saving a written file leaves it unchanged.
  EXPECT_EQ(write_config_yaml(read_ok(text)), text);
  // The empty configuration is written as an explicit empty mapping rather than as no text at all.
  EXPECT_EQ(write_config_yaml(ConfigFile{}), "{}\n");
  EXPECT_EQ(read_ok(write_config_yaml(ConfigFile{})), ConfigFile{});
}

TEST(WriteConfigYaml, LayoutOfASmallFile) {
  ConfigFile c;
  c.layers.push_back({"core", std::nullopt, {{"app", "core"}}});
  DependencyRule r;
  r.from.layer = "ui";
  r.to.layer = "core";
  c.rules.push_back(r);
  c.dependencies.push_back({{"app", "a"}, {"app", "b"}, "queue", std::nullopt});
  c.workspaces["rust"] = WorkspaceConfig{};
  // Added after `rust` but expected before it, since workspaces are written in key order.
  c.workspaces["go"] = WorkspaceConfig{};
  // Unset fields and empty top-level lists leave no trace, while an empty workspace is kept as
  // `{}`. Each path is written on one line in brackets, and list dashes stand level with their
  // parent key.
  EXPECT_EQ(write_config_yaml(c),
            "layers:\n"
            "- name: core\n"
            "  workspace_paths:\n"
            "  - [app, core]\n"
            "rules:\n"
            "- from:\n"
            "    layer: ui\n"
            "  to:\n"
            "    layer: core\n"
            "dependencies:\n"
            "- from: [app, a]\n"
            "  to: [app, b]\n"
            "  via: queue\n"
            "workspaces:\n"
            "  go: {}\n"
            "  rust: {}\n");
}

}  // namespace
}  // namespace velkor::config
