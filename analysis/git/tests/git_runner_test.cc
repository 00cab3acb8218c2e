/*
 * Most of these tests plant a shell script named `git` in a scratch folder, point PATH at that
 * folder alone, and check how `run_git` turns the child's output, exit status and start errors
 * into a `Result`. Two tests run the real git in folders made by the `GitTest` fixture, to confirm
 * that its actual messages land on the same error kinds. The remaining ones are tables over pure
 * text helpers: splitting, commit line parsing and UTF-8 repair. Checks on `ok()` come first as
 * ASSERTs, because the lines after them read the value or the error.
 */
#include "analysis/git/git_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "analysis/git/tests/git_test_support.h"
#include "analysis/git/utf8_text.h"

namespace velkor::git {
namespace {

namespace fs = std::filesystem;

using testing::GitTest;
using testing::ScopedEnv;
using testing::write_file;

// The display text is user-facing, so it is compared whole. An empty message still keeps the
// prefix with its trailing space.
TEST(GitError, DisplayTexts) {
  EXPECT_EQ(GitError::not_installed().display(), "git is not installed or not on PATH");
  EXPECT_EQ(GitError::not_a_repository().display(), "not a git repository");
  EXPECT_EQ(GitError::failed("fatal: invalid reference: nope").display(),
            "git error: fatal: invalid reference: nope");
  EXPECT_EQ(GitError::failed("").display(), "git error: ");
}

// A stand-in for git on PATH, so a test controls exactly what "git" prints
// and how it exits.
class FakeGitTest : public GitTest {
 protected:
  // The base class is constructed first, so the scratch folder exists before PATH names it.
  // Destruction runs in reverse: PATH is restored before the fixture deletes the folder.
  FakeGitTest() : path_("PATH", scratch("bin").string()) {}

  // Each call overwrites the previous script, so one test can install several in turn. The mode is
  // set explicitly because a file written through a stream gets no execute bit; passing 0644 gives
  // a `git` that is found but cannot be started.
  void install_fake_git(const std::string& body, mode_t mode = 0755) {
    const fs::path script = scratch("bin") / "git";
    // PATH holds only the fake; the script finds its own tools.
    write_file(script, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
    ::chmod(script.c_str(), mode);
  }

 private:
  ScopedEnv path_;
};

TEST_F(FakeGitTest, EachArgumentArrivesWholeAfterTheDirectoryAndMonitorOff) {
  // One line per argument, bracketed, so splitting or quoting would show.
  install_fake_git("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  // `$HOME` and `*` must come back literally, which shows that no shell expands the arguments. The
  // expected list also fixes the order: `-C` with the directory and the fsmonitor setting precede
  // the subcommand, since git takes such global options only there.
  Result<std::string, GitError> out =
      run_git("some dir", {"log", "two words", "it's \"quoted\"", "-x --upload-pack=evil", "$HOME", "*"});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out,
            "[-C]\n[some dir]\n[-c]\n[core.fsmonitor=false]\n[log]\n[two words]\n[it's \"quoted\"]\n[-x --upload-pack=evil]\n"
            "[$HOME]\n[*]\n");
}

TEST_F(FakeGitTest, ExitStatusAndStreamsChooseTheResult) {
  struct Case {
    const char* name;
    const char* script;
    // Holding a `Result` lets one table mix both outcomes: a plain string stands for success and
    // `Err(...)` for failure.
    Result<std::string, GitError> want;
  };
  // In the invalid UTF-8 row, the octal `\377` is one bad byte and `\342\202` is the start of a
  // three-byte sequence cut short, so each yields a single U+FFFD. In the last row `read` fails at
  // end of input and the script exits 0; a child that inherited the test's own input could read a
  // line and exit 1.
  const Case cases[] = {
      {"success keeps stdout untrimmed and drops stderr",
       "printf '  out\\n'; printf 'warning: noise\\n' >&2; exit 0\n", std::string("  out\n")},
      {"invalid UTF-8 becomes U+FFFD", "printf 'a\\377b\\342\\202'; exit 0\n",
       std::string("a\xEF\xBF\xBD" "b\xEF\xBF\xBD")},
      {"failure carries trimmed stderr, stdout dropped",
       "echo out; printf '\\n  fatal: bad thing \\n\\n' >&2; exit 3\n",
       Err(GitError::failed("fatal: bad thing"))},
      {"Unicode blanks are trimmed too", "printf '\\342\\200\\203fatal: x\\302\\240' >&2; exit 1\n",
       Err(GitError::failed("fatal: x"))},
      {"blank stderr gives an empty message", "printf ' \\n\\n \\n' >&2; exit 1\n",
       Err(GitError::failed(""))},
      {"the phrase anywhere means not a repository",
       "echo 'fatal: not a git repository (or any parent): .git' >&2; exit 128\n",
       Err(GitError::not_a_repository())},
      {"the phrase is case-sensitive", "echo 'fatal: Not a git repository' >&2; exit 128\n",
       Err(GitError::failed("fatal: Not a git repository"))},
      {"a signal is a failure", "echo dying >&2; kill -9 $$\n", Err(GitError::failed("dying"))},
      {"input is empty, not ours", "if read line; then echo got >&2; exit 1; fi; exit 0\n",
       std::string()},
  };
  for (const Case& c : cases) {
    install_fake_git(c.script);
    Result<std::string, GitError> got = run_git(".", {"status"});
    // Stops the test on a mismatch, since the branches below read the same side, value or error,
    // of both results.
    ASSERT_EQ(got.ok(), c.want.ok()) << c.name << (got.ok() ? "" : ": " + got.error().display());
    if (got.ok()) {
      EXPECT_EQ(*got, *c.want) << c.name;
    } else {
      EXPECT_EQ(got.error(), c.want.error()) << c.name;
    }
  }
}

TEST_F(FakeGitTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Far more than a pipe holds, first on one stream, then the other, then
  // the first again: a reader that drains one stream before the other
  // would wait forever.
  install_fake_git(
      "head -c 1048576 /dev/zero | tr '\\0' e >&2\n"
      "head -c 1048576 /dev/zero | tr '\\0' o\n"
      "head -c 1048576 /dev/zero | tr '\\0' e >&2\n"
      "exit 0\n");
  Result<std::string, GitError> got = run_git(".", {});
  ASSERT_TRUE(got.ok()) << got.error();
  // Comparing the full 1 MiB shows that no stdout byte was lost and that none of the 2 MiB written
  // to stderr was mixed in.
  EXPECT_EQ(*got, std::string(1048576, 'o'));
}

// Covers a child that never starts, where there is no exit status or stderr to report: a `git`
// that exists but may not be run is told apart from no `git` at all.
TEST_F(FakeGitTest, StartFailures) {
  install_fake_git("exit 0\n", 0644);  // found but not executable
  Result<std::string, GitError> got = run_git(".", {"status"});
  ASSERT_FALSE(got.ok());
  // The expected text comes from `strerror`, so the test follows the platform's wording.
  EXPECT_EQ(got.error(), GitError::failed(std::strerror(EACCES)));

  // Hides the fake by pointing PATH at an empty folder. This guard ends with the test body, before
  // the fixture's own guard puts back the PATH from outside the test.
  ScopedEnv no_git("PATH", (scratch("empty")).string());
  got = run_git(".", {"status"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), GitError::not_installed());
  EXPECT_EQ(got.error().display(), "git is not installed or not on PATH");
}

TEST_F(FakeGitTest, ArgumentWithNulIsRefusedBeforeGitRuns) {
  // "HEAD\0--foo" would reach git as "HEAD": a different command than asked.
  install_fake_git("touch ran; exit 0\n");
  const fs::path dir = scratch("nul");
  // The explicit length 10 (4 + 1 + 5) keeps the bytes after the NUL; built from the bare literal,
  // the string would end at "HEAD".
  Result<std::string, GitError> got = run_git(dir, {"show", std::string("HEAD\0--foo", 10)});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().kind, GitError::Kind::Failed);
  EXPECT_FALSE(fs::exists(dir / "ran"));
}

TEST_F(GitTest, RealGitFailures) {
  const fs::path outside = scratch("plain-folder");
  Result<std::string, GitError> got = run_git(outside, {"rev-parse", "--show-prefix"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), GitError::not_a_repository());

  // Here git itself starts and then fails on `-C`. Only a fragment of the message is compared,
  // because the rest holds the path and the system's error text.
  got = run_git(outside / "missing", {"status"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().kind, GitError::Kind::Failed);
  EXPECT_NE(got.error().message.find("cannot change to"), std::string::npos) << got.error();

  const fs::path repo = make_repository();
  got = run_git(repo, {"rev-parse", "--verify", "--quiet", "--end-of-options", "no-such-ref"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), GitError::failed(""));  // --quiet: non-zero exit, nothing said
}

TEST_F(GitTest, RealGitOutputKeepsItsLineFeed) {
  const fs::path repo = make_repository();
  // `%x1f` makes git print the byte 0x1F between subject and author, the separator that
  // `parse_commit_line` splits on. Asking for `v1` gives the subject "first" although HEAD is the
  // second commit.
  Result<std::string, GitError> got = run_git(repo, {"log", "-1", "--format=%s%x1f%an", "v1"});
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, "first\x1fVelkor Test\n");
}

// Trimming comes before the emptiness check, so a part of blanks alone disappears: ":: \n ::"
// splits into "", " \n " and "", and nothing is left. An empty separator means no split at all,
// only a trim.
TEST(CollectTrimmedParts, SplitsTrimsAndDropsEmptyParts) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {" app :: ::core\t:: util ", "::", {"app", "core", "util"}},
      {"app::::core", "::", {"app", "core"}},
      {":: \n ::", "::", {}},
      {"", "::", {}},
      {"a:::b", "::", {"a", ":b"}},  // left to right, non-overlapping
      {"\xE3\x80\x80" "app\xC2\xA0::core", "::", {"app", "core"}},  // U+3000, U+00A0
      {"a, b,,c", ",", {"a", "b", "c"}},
      {"  whole  ", "", {"whole"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collect_trimmed_parts(c.text, c.separator), c.want) << '"' << c.text << '"';
  }
}

TEST(ParseCommitLine, SplitsAtTheFirstTwoSeparators) {
  // The literals are broken after `\x1f` because a hex escape swallows every hex digit that
  // follows, so "\x1f2024" would not be the separator followed by a year. The third field keeps
  // its own separator, so a subject containing one survives.
  EXPECT_EQ(parse_commit_line("abc\x1f" "2024-01-02T03:04:05+00:00\x1f" "fix: a\x1f" "b"),
            (CommitLine{"abc", "2024-01-02T03:04:05+00:00", "fix: a\x1f" "b"}));
  EXPECT_EQ(parse_commit_line("\x1f\x1f"), (CommitLine{"", "", ""}));
  // Fields keep their blanks; unlike `collect_trimmed_parts`, this parser does not trim.
  EXPECT_EQ(parse_commit_line(" h \x1f d \x1f s "), (CommitLine{" h ", " d ", " s "}));
  // One separator gives only two fields, which is no commit line, whereas two separators with
  // nothing around them give three empty fields.
  EXPECT_EQ(parse_commit_line("abc\x1f" "date only"), std::nullopt);
  EXPECT_EQ(parse_commit_line("no separator"), std::nullopt);
}

TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    // A `std::string` rather than a character pointer, because the last row is a lone NUL that a
    // pointer would read as empty.
    std::string bytes;
    std::string want;
  };
  const std::string r = "\xEF\xBF\xBD";
  // A cut-off but so far valid prefix counts as one error: F0 9F 98 gives one U+FFFD. In ED A0 80
  // the second byte is not allowed after ED, so the prefix ends at once and each of the three
  // bytes gives its own.
  const Case cases[] = {
      {"plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                   // truncated at the end
      {"\xE2\x82" "x", r + "x"},         // truncated in the middle
      {"\xC0\xAF", r + r},               // overlong: neither byte starts anything
      {"\xED\xA0\x80", r + r + r},       // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x98", r},
      {std::string("\0", 1), std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.want) << ::testing::PrintToString(c.bytes);
    // Text is valid exactly when decoding leaves it unchanged, so the same table checks
    // `is_valid_utf8` without a further column.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.want) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace velkor::git
