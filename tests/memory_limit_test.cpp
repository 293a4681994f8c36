// A memory limit for documents from outside: toml_options.max_memory bounds
// what a parse's tree holds, and a parse that would need more fails with a
// message of its own, everything released.
#include "alloc_hooks.h"
#include "tree_dump.h"

#include "toml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using test_support::alloc_recorder;
using test_support::dump_tree;

namespace {

std::string repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; i++)
    out += piece;
  return out;
}

// The worst shape for memory: an empty inline table costs a table record
// and an element for three bytes of text.
const std::string worst = "a = [" + repeated("{},", 30000) + "]\n";

toml_options limited(uint64_t bytes) {
  toml_options o{};
  o.max_memory = bytes;
  return o;
}

} // namespace

TEST(MemoryLimit, ADocumentWithinTheLimitGivesTheTreeOfTomlParse) {
  const std::string docs[] = {"", "a = 1\n", "[t]\nx = 'y'\n[[a]]\nb = [1, 2]\n",
                              repeated("k = 1\n[s]\n", 1) + worst};
  for (const auto& doc : docs) {
    SCOPED_TRACE(doc.substr(0, 40));
    char err[200];
    toml_table* expected = toml_parse(doc.c_str(), err, sizeof err);
    ASSERT_NE(expected, nullptr) << err;
    toml_options opts = limited(64 << 20);
    toml_error e;
    toml_table* root = toml_parse_ex(doc.data(), doc.size(), &opts, &e);
    ASSERT_NE(root, nullptr) << e.message;
    EXPECT_EQ(dump_tree(root), dump_tree(expected));
    toml_free(root);
    toml_free(expected);
  }
}

TEST(MemoryLimit, ADocumentThatNeedsMoreFailsWithItsOwnMessage) {
  struct row {
    std::string doc;
    uint64_t limit;
    const char* message;
    int line;
  };
  const row rows[] = {
      // Even the first chunk is over a limit this small.
      {"a = 1\n", 100, "line 1: document needs more than 100 bytes of memory", 1},
      {worst, 200000, "line 1: document needs more than 200000 bytes of memory", 1},
      {"x = 1\n" + worst, 300000,
       "line 2: document needs more than 300000 bytes of memory", 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    toml_options opts = limited(r.limit);
    toml_error e;
    EXPECT_EQ(toml_parse_ex(r.doc.data(), r.doc.size(), &opts, &e), nullptr);
    EXPECT_STREQ(e.message, r.message);
    EXPECT_EQ(e.code, TOML_ERR_MEMORY_LIMIT);
    EXPECT_EQ(e.line, r.line);
  }
}

// Under hooks of the caller's own too, the tree stays within the limit, and
// a refused parse leaves nothing behind.
TEST(MemoryLimit, HoldsUnderAnyHooksAndReleasesEverything) {
  for (uint64_t limit :
       {uint64_t{1} << 16, uint64_t{1} << 18, uint64_t{1} << 20, uint64_t{1} << 24}) {
    SCOPED_TRACE(limit);
    alloc_recorder rec;
    toml_options opts = limited(limit);
    toml_error e;
    toml_table* root = toml_parse_ex(worst.data(), worst.size(), &opts, &e);
    EXPECT_LE(rec.peak_bytes(), limit);
    if (root) {
      EXPECT_EQ(toml_array_nelem(toml_array_in(root, "a")), 30000);
      toml_free(root);
    } else {
      EXPECT_EQ(e.code, TOML_ERR_MEMORY_LIMIT) << e.message;
    }
    EXPECT_EQ(rec.live_blocks(), 0u);
    EXPECT_EQ(rec.bad_releases(), 0);
  }
}

// toml_parse_file_ex counts its buffer of the text: a file that alone is
// over the limit is refused before it is read.
TEST(MemoryLimit, AFileCountsItsTextAgainstTheLimit) {
  FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  std::fputs(worst.c_str(), fp);
  std::rewind(fp);
  alloc_recorder rec;
  toml_options opts = limited(50000);
  toml_error e;
  EXPECT_EQ(toml_parse_file_ex(fp, &opts, &e), nullptr);
  EXPECT_STREQ(e.message, "document needs more than 50000 bytes of memory");
  EXPECT_EQ(e.code, TOML_ERR_MEMORY_LIMIT);
  EXPECT_EQ(e.line, 0);
  EXPECT_EQ(rec.allocations(), 0);

  std::rewind(fp);
  opts = limited(64 << 20);
  toml_table* root = toml_parse_file_ex(fp, &opts, &e);
  ASSERT_NE(root, nullptr) << e.message;
  toml_free(root);
  std::fclose(fp);
  EXPECT_EQ(rec.live_blocks(), 0u);
}
