/*
 * Checks the way from a workspace directory to a ConfigFile: pick the first candidate name that
 * exists, take the reader from its extension, check the file, then parse its text. Tests work on
 * real files in a TempDir of their own, so the file system's answers are part of what is checked.
 * Failure comes in two kinds, Io before a reader sees the text and Parse from the reader itself. A
 * directory without a candidate is neither: it loads as an empty optional.
 */
#include "config/config_load.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "config/tests/temp_dir.h"

namespace velkor::config {
namespace {

using testing::read_file;
using testing::TempDir;

// Gives one string for either outcome, so a load that unexpectedly succeeds shows up as "<loaded>"
// in the comparison and error() is not called on a success.
std::string load_error_text(const std::filesystem::path& root) {
  auto r = load_workspace_config(root);
  return r.ok() ? std::string("<loaded>") : r.error().display();
}

// Files are added from lower to higher priority and stay in place, so a later check shows the new
// name winning over those already there: velkor.yml over velkor.json and velkor.toml, then
// velkor.yaml over them all.
TEST(FindConfigFile, FirstCandidateThatExistsWins) {
  TempDir dir;
  EXPECT_FALSE(find_config_file(dir.path()).has_value());
  dir.write("velkor.toml", "");
  EXPECT_EQ(find_config_file(dir.path()), dir.path() / "velkor.toml");
  dir.write("velkor.json", "{}");
  dir.write("velkor.yml", "");
  EXPECT_EQ(find_config_file(dir.path()), dir.path() / "velkor.yml");
  // Not asked to be a regular file: a directory is found first.
  std::filesystem::create_directory(dir.path() / "velkor.yaml");
  EXPECT_EQ(find_config_file(dir.path()), dir.path() / "velkor.yaml");
}

TEST(ConfigFormatFromExtension, ExactLowerCaseExtensionsOnly) {
  struct Case {
    const char* path;
    std::optional<ConfigFormat> want;
  };
  // A name that only starts with a dot has no extension, and a dot in a parent directory does not
  // count. The trailing slash in "dir/velkor.json/" must be ignored, although
  // std::filesystem::path::extension() alone would give an empty result there.
  const Case cases[] = {
      {"velkor.yaml", ConfigFormat::Yaml}, {"/ws/velkor.yml", ConfigFormat::Yaml},
      {"velkor.json", ConfigFormat::Json}, {"a.b/velkor.toml", ConfigFormat::Toml},
      {"x.tar.json", ConfigFormat::Json},  {"dir/velkor.json/", ConfigFormat::Json},
      {"velkor.Yaml", std::nullopt},       {"velkor.YAML", std::nullopt},
      {".yaml", std::nullopt},             {"dir/.json", std::nullopt},
      {"velkor", std::nullopt},            {"a.json/velkor", std::nullopt},
      {"..", std::nullopt},                {"velkor.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(config_format_from_extension(c.path), c.want) << c.path;
}

TEST(ParseConfigFormat, AnyCaseOfTheThreeNames) {
  EXPECT_EQ(parse_config_format("YML").value(), ConfigFormat::Yaml);
  EXPECT_EQ(parse_config_format("yaml").value(), ConfigFormat::Yaml);
  EXPECT_EQ(parse_config_format("Json").value(), ConfigFormat::Json);
  EXPECT_EQ(parse_config_format("TOML").value(), ConfigFormat::Toml);
  EXPECT_EQ(parse_config_format("yamll").error(), "Unknown format: 'yamll'. Use 'yaml', 'json' or 'toml'");
  // The whole name must match: "json" in any case followed by the two bytes of é is refused, not
  // cut to its ASCII part.
  EXPECT_FALSE(parse_config_format("jsoN\xC3\xA9").ok());
  // The defaulting form cannot fail: an absent name and an unknown one both give YAML.
  EXPECT_EQ(config_format_or_default(std::nullopt), ConfigFormat::Yaml);
  EXPECT_EQ(config_format_or_default("bogus"), ConfigFormat::Yaml);
  EXPECT_EQ(config_format_or_default("toml"), ConfigFormat::Toml);
}

TEST(LoadWorkspaceConfig, NoFileIsNoConfigurationAndNoError) {
  TempDir dir;
  auto r = load_workspace_config(dir.path());
  ASSERT_TRUE(r.ok());
  // Two layers are checked: the Result is a success, and the optional inside it is empty.
  EXPECT_FALSE(r.value().has_value());
}

TEST(LoadWorkspaceConfig, ReadsTheFoundFileByItsExtension) {
  TempDir dir;
  dir.write("velkor.json", R"({"ignore_paths": ["from-json"]})");
  auto json = load_workspace_config(dir.path());
  ASSERT_TRUE(json.ok()) << json.error().display();
  EXPECT_EQ(json.value()->ignore_paths, std::vector<std::string>{"from-json"});

  // The name decides the reader: a velkor.yaml holding JSON is read as YAML.
  dir.write("velkor.yaml", R"({"ignore_paths": ["from-yaml"]})");
  auto yaml = load_workspace_config(dir.path());
  ASSERT_TRUE(yaml.ok()) << yaml.error().display();
  EXPECT_EQ(yaml.value()->ignore_paths, std::vector<std::string>{"from-yaml"});
}

TEST(LoadWorkspaceConfig, EachCandidateWithItsReader) {
  TempDir toml;
  toml.write("velkor.toml", "ignore_paths = [\"from-toml\"]\n");
  auto t = load_workspace_config(toml.path());
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_EQ(t.value()->ignore_paths, std::vector<std::string>{"from-toml"});

  TempDir yml;
  yml.write("velkor.json", "{\"ignore_paths\": [\"from-json\"]}");
  yml.write("velkor.yml", "ignore_paths: [from-yml]\n");
  auto y = load_workspace_config(yml.path());
  ASSERT_TRUE(y.ok()) << y.error().display();
  EXPECT_EQ(y.value()->ignore_paths, std::vector<std::string>{"from-yml"});

  // A reader's refusal comes back as that reader displays it.
  TempDir broken;
  broken.write("velkor.toml", "layers = 3\n");
  auto b = load_workspace_config(broken.path());
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().kind, ConfigLoadErrorKind::Parse);
  EXPECT_TRUE(b.error().display().starts_with("TOML parse error at line 1, column 10\n")) << b.error().display();
}

TEST(LoadWorkspaceConfig, EmptyFilesByFormat) {
  TempDir json_dir;
  json_dir.write("velkor.json", "");
  // Empty text is no JSON value, so it is an error, while the YAML and TOML readers below take it
  // as a configuration with nothing set.
  EXPECT_EQ(load_error_text(json_dir.path()), "EOF while parsing a value at line 1 column 0");

  for (const char* name : {"velkor.yaml", "velkor.toml"}) {
    TempDir dir;
    dir.write(name, "");
    auto r = load_workspace_config(dir.path());
    ASSERT_TRUE(r.ok()) << name << ": " << r.error().display();
    EXPECT_EQ(r.value(), ConfigFile{}) << name;
  }
}

TEST(LoadWorkspaceConfig, BrokenFirstCandidateFailsWithoutFallback) {
  TempDir dir;
  dir.write("velkor.json", "{}");
  // The valid velkor.json beside it must not be used: falling back would hide the mistake and load
  // settings the user did not expect.
  dir.write("velkor.yaml", "layers: 3\n");
  auto r = load_workspace_config(dir.path());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ConfigLoadErrorKind::Parse);

  // A directory in the first candidate's place fails with the system's words.
  TempDir shadowed;
  shadowed.write("velkor.json", "{}");
  std::filesystem::create_directory(shadowed.path() / "velkor.yaml");
  EXPECT_EQ(load_error_text(shadowed.path()), "Is a directory");
}

TEST(LoadConfigFile, RefusesWhatIsNotReadableUtf8Text) {
  TempDir dir;
  EXPECT_EQ(load_config_file(dir.path() / "velkor.json").error().display(),
            "Config file not found: " + (dir.path() / "velkor.json").string());

  // The message repeats the extension in its own spelling, and says 'none' when there is none. The
  // file exists in both cases, so the refusal is about the name, not a missing file.
  const std::filesystem::path upper = dir.write("velkor.YAML", "{}");
  EXPECT_EQ(load_config_file(upper).error().display(), "Unknown config format: 'YAML'. Use .yaml, .json or .toml");
  const std::filesystem::path bare = dir.write("velkor", "{}");
  EXPECT_EQ(load_config_file(bare).error().display(), "Unknown config format: 'none'. Use .yaml, .json or .toml");

  using namespace std::string_view_literals;
  // String views keep the NUL bytes of the UTF-16 sample; as a plain C string it would end after
  // three bytes.
  const std::string_view bad_texts[] = {
      "{\"a\": \"\xFF\"}"sv,          // a byte that starts nothing
      "\xFF\xFE{\0\"\0}\0"sv,          // UTF-16 with its byte-order mark
      "{\"a\": \"\xC0\xAF\"}"sv,      // an overlong '/'
      "{\"a\": \"\xED\xA0\x80\"}"sv,  // a surrogate
  };
  for (std::string_view text : bad_texts) {
    const std::filesystem::path p = dir.write("velkor.json", text);
    auto r = load_config_file(p);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "stream did not contain valid UTF-8");
    // Bad encoding counts as a failure to read, not to parse, so the JSON reader's own wording
    // never appears.
    EXPECT_EQ(r.error().kind, ConfigLoadErrorKind::Io);
  }
}

TEST(LoadConfigFile, RefusesSpecialAndOversizedFilesWithoutReadingThem) {
  TempDir dir;
  // A FIFO would block a plain open until a writer comes; this must return.
  const std::filesystem::path fifo = dir.path() / "velkor.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(load_error_text(dir.path()), "Config file is not a regular file: " + fifo.string());

  TempDir big;
  const std::filesystem::path file = big.path() / "velkor.json";
  // One byte past the limit is the smallest size that must be refused. resize_file extends the
  // two-byte file without the test having to write 16 MiB.
  std::filesystem::resize_file(big.write("velkor.json", "{}"), kMaxConfigFileBytes + 1);
  EXPECT_EQ(load_error_text(big.path()), "Config file is larger than 16 MiB: " + file.string());
}

TEST(LoadConfigFile, FollowsALinkToTheFile) {
  TempDir dir;
  // Loading follows links, unlike save_config_file, which refuses to write through one.
  const std::filesystem::path real = dir.write("real.json", R"({"ignore_paths": ["x"]})");
  std::filesystem::create_symlink(real, dir.path() / "velkor.json");
  auto r = load_workspace_config(dir.path());
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r.value()->ignore_paths, std::vector<std::string>{"x"});
}

// The example a new user copies from the README reads as it says.
TEST(LoadConfigFile, ReadmeExampleReads) {
  // VELKOR_SOURCE_DIR comes from the build as a string literal, so the test finds the README from
  // any working directory.
  const std::string readme = read_file(std::filesystem::path(VELKOR_SOURCE_DIR) / "README.md");
  const std::size_t section = readme.find("\n## Configuration\n");
  ASSERT_NE(section, std::string::npos);
  const std::size_t start = readme.find("```yaml\n", section);
  ASSERT_NE(start, std::string::npos);
  // The 8 is the length of the opening fence with its line break. With start at 100 and end at 400
  // the text passed on begins at 108 and is 400 - 100 - 8 = 292 bytes long, leaving out both
  // fences.
  const std::size_t end = readme.find("```\n", start + 8);
  ASSERT_NE(end, std::string::npos);
  Result<ConfigFile, ConfigError> config =
      parse_config_text(std::string_view(readme).substr(start + 8, end - start - 8), ConfigFormat::Yaml);
  ASSERT_TRUE(config.ok()) << config.error().display();
  // These counts and names mirror the README example, so editing it there means changing them here
  // too.
  EXPECT_EQ(config->layers.size(), 3u);
  EXPECT_EQ(config->rules.size(), 5u);
  ASSERT_EQ(config->dependencies.size(), 1u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(config->dependencies[0].from, (ModulePath{"web", "main"}));
  EXPECT_EQ(config->dependencies[0].via, std::optional<std::string>("http"));
  ASSERT_EQ(config->views.size(), 1u);
  EXPECT_EQ(config->views[0].name, "backend");
}

}  // namespace
}  // namespace velkor::config
