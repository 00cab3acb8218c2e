/*
 * Tests where per-user data lives and how a daily turn is granted per key. Environment variables
 * choose the data folder; a key is turned into a file name, and that marker file's time decides
 * whether the key is due. The cases pass explicit times into once_a_day_in, so day boundaries are
 * checked without waiting, and the last test goes through once_a_day, which finds the folder
 * itself. Calls within a case build on the marker left by the ones before, so their order matters.
 */
#include "platform/app_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "analysis/git/tests/git_test_support.h"

namespace velkor::platform {
namespace {

namespace fs = std::filesystem;
using git::testing::ScopedEnv;
using git::testing::TempDir;
using std::chrono::seconds;

TEST(AppDataFolder, FollowsTheXdgDataFolderThenHome) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/data/home");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(fs::path("/data/home/com.velkor"), app_data_folder());
  }
  {
    // A relative XDG_DATA_HOME is passed over and HOME decides.
    ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(fs::path("/home/u/.local/share/com.velkor"), app_data_folder());
  }
  {
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    TempDir scratch;
    ScopedEnv tmp("TMPDIR", scratch.path().string());
    // With neither variable set there is no data folder, yet state_base_folder still answers, with
    // a folder under TMPDIR.
    EXPECT_EQ(std::nullopt, app_data_folder());
    EXPECT_EQ(scratch.path() / "velkor", state_base_folder());
  }
}

TEST(SanitizeMarkerKey, OneUnderscorePerCharacter) {
  struct Case {
    const char* key;
    const char* want;
  };
  // A character counts once however many bytes it has: the two bytes C3 A9 give one underscore,
  // while a stray FF byte gives one of its own. Dots and slashes go too, so a key cannot climb out
  // of the marker folder.
  const Case cases[] = {
      {"news feed/daily", "news_feed_daily"},
      {"news_feed_daily", "news_feed_daily"},
      {"Caf\xC3\xA9-2", "Caf_-2"},
      {"../../etc", "______etc"},
      {"\xF0\x9F\x98\x80!", "__"},
      {"bad\xFFutf8", "bad_utf8"},
  };
  for (const Case& c : cases) {
    // The prefix shows that the result is appended and what `out` held is kept.
    std::string out = "x:";
    sanitize_marker_key(c.key, out);
    EXPECT_EQ(std::string("x:") + c.want, out) << c.key;
  }
}

TEST(OnceADay, ATurnPerKeyAcrossADayBoundary) {
  TempDir base;
  const fs::file_time_type start = fs::file_time_type::clock::now();
  EXPECT_TRUE(once_a_day_in(base.path(), "news feed/daily", start));
  EXPECT_TRUE(fs::exists(base.path() / "once-a-day" / "news_feed_daily"));
  EXPECT_FALSE(once_a_day_in(base.path(), "news feed/daily", start)) << "twice in quick succession";
  EXPECT_FALSE(once_a_day_in(base.path(), "news_feed_daily", start + seconds(10))) << "the same marker";
  EXPECT_TRUE(once_a_day_in(base.path(), "other", start + seconds(10))) << "keys are apart";

  // One second short of a day. The refused calls must leave the marker's time alone: had the one
  // at start + 10 renewed it, the next line would see only 86'390 seconds and fail.
  EXPECT_FALSE(once_a_day_in(base.path(), "news feed/daily", start + seconds(86'399)));
  EXPECT_TRUE(once_a_day_in(base.path(), "news feed/daily", start + seconds(86'400)));
  // The turn renewed the marker at that moment: the next day starts there.
  EXPECT_FALSE(once_a_day_in(base.path(), "news feed/daily", start + seconds(86'400 + 86'399)));
  EXPECT_TRUE(once_a_day_in(base.path(), "news feed/daily", start + seconds(2 * 86'400)));

  // A marker from the future is due, and is rewritten to now.
  EXPECT_TRUE(once_a_day_in(base.path(), "news feed/daily", start));
  // Had the marker kept its time of start + 172'800, this call would be due again.
  EXPECT_FALSE(once_a_day_in(base.path(), "news feed/daily", start + seconds(1)));

  // Nothing but markers is left in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(base.path() / "once-a-day")) ++entries;
  // Three keys were used, but two of them share the name news_feed_daily.
  EXPECT_EQ(2u, entries);
}

TEST(OnceADay, RefusesAnEmptyKeyAndAnswersTrueWhereNothingCanBeWritten) {
  TempDir base;
  const fs::file_time_type now = fs::file_time_type::clock::now();
  EXPECT_FALSE(once_a_day_in(base.path(), "", now));
  EXPECT_FALSE(fs::exists(base.path() / "once-a-day"));

  // A file where the marker folder should be: every call is due.
  git::testing::write_file(base.path() / "blocked" / "once-a-day", "not a folder");
  EXPECT_TRUE(once_a_day_in(base.path() / "blocked", "k", now));
  // The first call could record nothing, so the second is due as well.
  EXPECT_TRUE(once_a_day_in(base.path() / "blocked", "k", now));
}

TEST(OnceADay, UsesTheUsersDataFolder) {
  TempDir base;
  ScopedEnv data("XDG_DATA_HOME", base.path().string());
  EXPECT_TRUE(once_a_day("velkor-test"));
  EXPECT_FALSE(once_a_day("velkor-test"));
  EXPECT_TRUE(fs::exists(base.path() / "com.velkor" / "once-a-day" / "velkor-test"));
}

}  // namespace
}  // namespace velkor::platform
