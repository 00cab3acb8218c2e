/*
 * Checks that ContentCache reuses a value only for the same kind and text, stays bounded, favours
 * entries that are asked for again and serves several threads. The single-threaded tests pass a
 * callback that counts its calls, so a hit shows as an unchanged count and a miss as one more.
 */
#include "scanner/common/content_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "scanner/common/workspace_files.h"
#include "scanner/testing/temp_tree.h"

namespace velkor::scanner {
namespace {

struct Counted {
  std::string value;
};

std::size_t cost_of(const Counted& c) { return c.value.size(); }

TEST(ContentCache, ReusesOnlyTheSameBytesOfTheSameKind) {
  ContentCache<Counted> cache(1 << 20);
  int computed = 0;
  auto get = [&](std::string_view kind, std::string_view content) {
    return cache.get(kind, content, [&] { ++computed; return Counted{std::string(kind) + ":" + std::string(content)}; },
                     cost_of)->value;
  };
  EXPECT_EQ("ts:import a", get("ts", "import a"));
  EXPECT_EQ("ts:import a", get("ts", "import a"));
  EXPECT_EQ(1, computed);
  // One byte more, one byte different, another kind, or a kind that runs
  // into the content: each is a text of its own.
  EXPECT_EQ("ts:import a ", get("ts", "import a "));
  EXPECT_EQ("ts:import b", get("ts", "import b"));
  EXPECT_EQ("tsx:import a", get("tsx", "import a"));
  // The zero byte needs explicit lengths: 10 for the content, 12 with "t:" in front. Kind and
  // content written one after the other read "ts", a zero byte, "import a", which must not be
  // taken for kind "ts" with "import a".
  EXPECT_EQ(std::string("t:s\0import a", 12), get("t", std::string_view("s\0import a", 10)));
  // One computation for the repeated first text and one for each of the four others.
  EXPECT_EQ(5, computed);
  cache.clear();
  EXPECT_EQ("ts:import a", get("ts", "import a"));
  EXPECT_EQ(6, computed);
}

TEST(ContentCache, SourceTextsFindWhatTheSameBytesWereKeptFor) {
  testing::TempTree tree;
  const files::WorkspaceRoot root(tree.root());
  Result<SourceText> a = read_source_text(tree.write("a.src", "package a\n"), &root);
  Result<SourceText> same = read_source_text(tree.write("b.src", "package a\n"), &root);
  Result<SourceText> other = read_source_text(tree.write("c.src", "package c\n"), &root);
  ASSERT_TRUE(a.ok() && same.ok() && other.ok());
  ContentCache<Counted> cache(1 << 20);
  int computed = 0;
  // The value is the number of the call that made it, so a later "1" proves that the first result
  // came back.
  auto compute = [&] { ++computed; return Counted{std::to_string(computed)}; };
  EXPECT_EQ("1", cache.get("one", *a, compute, cost_of)->value);
  EXPECT_EQ("1", cache.get("one", *a, compute, cost_of)->value);
  // Other bytes objects of the same text, as a file or as plain text.
  EXPECT_EQ("1", cache.get("one", *same, compute, cost_of)->value);
  EXPECT_EQ("1", cache.get("one", std::string_view("package a\n"), compute, cost_of)->value);
  EXPECT_EQ("2", cache.get("one", *other, compute, cost_of)->value);
  EXPECT_EQ("3", cache.get("two", *a, compute, cost_of)->value);
  EXPECT_EQ(3, computed);
}

TEST(ContentCache, StaysWithinItsBudget) {
  // 32 shards of 1 KiB each: a value of 2 KiB is never kept, and many small
  // ones push the oldest out.
  ContentCache<Counted> cache(32 * 1024);
  int computed = 0;
  auto compute = [&] { ++computed; return Counted{std::string(100, 'x')}; };
  // The content is what is large here; the computed value has 100 characters, as for the small
  // texts.
  const std::string large(2048, 'a');
  cache.get("k", large, compute, cost_of);
  cache.get("k", large, compute, cost_of);
  EXPECT_EQ(2, computed);
  // 2000 values of 100 characters make 200,000 bytes against a budget of 32,768, so most of them
  // have to go.
  for (int i = 0; i < 2000; ++i) cache.get("k", std::to_string(i), compute, cost_of);
  const int after_fill = computed;
  cache.get("k", "0", compute, cost_of);  // long since pushed out
  EXPECT_EQ(after_fill + 1, computed);
  // Computing "0" again has already raised the count by one, so the same sum afterwards means that
  // "1999" was a hit.
  cache.get("k", "1999", compute, cost_of);  // among the newest
  EXPECT_EQ(after_fill + 1, computed);
}

TEST(ContentCache, AnEntryFoundAgainOutlivesOnesNeverFound) {
  // 32 shards of 1 KiB each: a few hundred entries push every shard over.
  ContentCache<Counted> cache(32 * 1024);
  int computed = 0;
  auto compute = [&] { ++computed; return Counted{std::string(100, 'x')}; };
  cache.get("k", "found", compute, cost_of);
  cache.get("k", "never", compute, cost_of);
  for (int i = 0; i < 4000; ++i) {
    cache.get("k", std::to_string(i), compute, cost_of);
    // Taken after the new entry went in, so that only the look-up of "found" is measured. That
    // look-up comes after every insertion, which keeps the entry in recent use, while "never" is
    // not asked for until the loop is over.
    const int before = computed;
    cache.get("k", "found", compute, cost_of);
    ASSERT_EQ(before, computed) << "after " << i << " more";
  }
  const int before = computed;
  cache.get("k", "never", compute, cost_of);
  EXPECT_EQ(before + 1, computed);
}

TEST(ContentCache, ThreadsShareOneCache) {
  ContentCache<Counted> cache(1 << 20);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // Each thread asks for 50 texts ten times over, so the threads keep meeting at the same
      // entries. Only the values are checked, not how often they were computed.
      for (int i = 0; i < 500; ++i) {
        const std::string content = "file " + std::to_string(i % 50);
        auto value = cache.get("js", content, [&] { return Counted{content}; }, cost_of);
        if (value->value != content) ++wrong;
      }
    });
  }
  // The threads use `cache` and `wrong` by reference, so all must have ended before the count is
  // read and the locals go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
}  // namespace velkor::scanner
