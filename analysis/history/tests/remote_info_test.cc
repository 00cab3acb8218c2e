#include "analysis/history/remote_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "analysis/git/tests/git_test_support.h"

namespace velkor::history {
namespace {

namespace fs = std::filesystem;
using git::testing::commit_all;
using git::testing::git_ok;
using git::testing::write_file;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(RepositoryInfoFromUrl, NormalisesAndSplitsRemoteUrls) {
  struct Case {
    const char* url;
    const char* owner;
    const char* project;
    const char* normalized;
  };
  const Case cases[] = {
      // scp form
      {"git@example.com:team/app.git", "team", "app", "https://example.com/team/app"},
      {"git@example.com:team/app", "team", "app", "https://example.com/team/app"},
      // https, with nested groups, a trailing '/', credentials
      {"https://example.com/group/sub/app.git", "group/sub", "app", "https://example.com/group/sub/app"},
      {"https://example.com/team/app/", "team", "app", "https://example.com/team/app/"},
      {"https://example.com/team/app.git/", "team", "app.git", "https://example.com/team/app.git/"},
      {"https://user:s3cret@example.com/team/app.git", "team", "app", "https://example.com/team/app"},
      {"https://ghp_token@example.com:8443/team/app", "team", "app", "https://example.com:8443/team/app"},
      // http becomes https; its credentials go too
      {"http://example.com/team/app.git", "team", "app", "https://example.com/team/app"},
      {"http://bot:pw@example.com/team/app", "team", "app", "https://example.com/team/app"},
  };
  for (const Case& c : cases) {
    auto info = repository_info_from_url(c.url);
    ASSERT_TRUE(info.ok()) << c.url << ": " << info.error();
    EXPECT_EQ((GitRepositoryInfo{c.owner, c.project, c.normalized}), *info) << c.url;
  }
}

TEST(RepositoryInfoFromUrl, FailsWithTheUrlWithoutItsCredentials) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"ssh://git@example.com/team/app.git", "ssh://example.com/team/app.git"},
      {"ssh://deploy:hunter2@example.com:22/team/app", "ssh://example.com:22/team/app"},
      {"deploy@example.com:team/app.git", "example.com:team/app.git"},
      {"deploy:hunter2@example.com:app.git", "example.com:app.git"},
      {"https://example.com/app", "https://example.com/app"},
      {"https://token@example.com/app", "https://example.com/app"},
      {"https://example.com", "https://example.com"},
      {"HTTPS://example.com/team/app", "HTTPS://example.com/team/app"},
      {"/srv/git/app.git", "/srv/git/app.git"},
      {"git@example.com", "git@example.com"},
  };
  for (const Case& c : cases) {
    auto info = repository_info_from_url(c.url);
    ASSERT_FALSE(info.ok()) << c.url;
    EXPECT_EQ(std::string("Could not extract owner/project from remote URL: ") + c.shown, info.error()) << c.url;
  }
}

class RemoteInfoTest : public git::testing::GitTest {};

TEST_F(RemoteInfoTest, ReadsTheFirstRemoteOfTheRepositoryAbove) {
  const fs::path repo = scratch("repo");
  git_ok(repo, {"init", "-q", "-b", "main"});
  write_file(repo / "apps/web/x.txt", "x");
  commit_all(repo, "one");

  // Without any remote "origin" is looked up, and libgit2 says it is missing.
  auto missing = read_git_repository_info(repo);
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.error(), HasSubstr("origin"));

  git_ok(repo, {"remote", "add", "origin", "https://ci:glpat-secret@git.example.com/group/sub/web.git"});
  git_ok(repo, {"remote", "add", "upstream", "git@example.com:other/web.git"});
  auto info = read_git_repository_info(repo / "apps/web");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ((GitRepositoryInfo{"group/sub", "web", "https://git.example.com/group/sub/web"}), *info);

  git_ok(repo, {"remote", "remove", "origin"});
  git_ok(repo, {"remote", "add", "mirror", "ssh://bot:pw@example.com/x/y"});
  auto unusable = read_git_repository_info(repo);
  ASSERT_FALSE(unusable.ok());
  EXPECT_EQ("Could not extract owner/project from remote URL: ssh://example.com/x/y", unusable.error());
  EXPECT_THAT(unusable.error(), Not(HasSubstr("pw")));
}

TEST_F(RemoteInfoTest, OutsideARepositoryTheLibraryErrorIsReturned) {
  auto info = read_git_repository_info(scratch("plain"));
  ASSERT_FALSE(info.ok());
  EXPECT_FALSE(info.error().empty());
}

}  // namespace
}  // namespace velkor::history
