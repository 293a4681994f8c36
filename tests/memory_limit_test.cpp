// A memory limit for documents from outside: toml_options.max_memory bounds
// what a parse's tree holds, and a parse that would need more fails with a
// message of its own, everything released.
#include "alloc_hooks.h"
#include "internal.h"
#include "tree_dump.h"

#include "toml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// A document of at least n bytes of distinct plain pairs.
std::string pairs_of_size(size_t n) {
  std::string out;
  for (int i = 0; out.size() < n; i++)
    out += "key" + std::to_string(i) + " = 'value'\n";
  return out;
}

// A temporary file holding doc, at its start.
FILE* file_of(const std::string& doc) {
  FILE* fp = std::tmpfile();
  if (!fp) return nullptr;
  std::fwrite(doc.data(), 1, doc.size(), fp);
  std::rewind(fp);
  return fp;
}

// The block toml_parse_file_ex reads a regular file of n bytes into under
// the standard hooks: the file and its NUL when it fills the first buffer,
// else the first buffer; text_room bytes before the text either way.
uint64_t file_buffer_bytes(size_t n) {
  return toml::internal::text_room + (n >= 4096 ? n + 1 : 4096);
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

// Not even for a moment does a parse hold more than its limit: the tree's
// first chunk, which is made before the limit can refuse it, is no larger
// than what the limit leaves (once that is more than the least first chunk
// the arena makes, some hundreds of bytes).
TEST(MemoryLimit, NoParseHoldsMoreThanItsLimitAtAnyTime) {
  const std::string docs[] = {pairs_of_size(600), pairs_of_size(20000)};
  for (const auto& doc : docs) {
    for (bool from_file : {false, true}) {
      for (uint64_t limit : {uint64_t{1024}, uint64_t{3000}, uint64_t{6000},
                             uint64_t{10000}, uint64_t{40000}, uint64_t{70000}}) {
        SCOPED_TRACE(std::to_string(doc.size()) + " bytes, limit " +
                     std::to_string(limit) + (from_file ? ", from a stream" : ""));
        alloc_recorder rec;
        toml_options opts = limited(limit);
        toml_error e;
        toml_table* root;
        if (from_file) {
          FILE* fp = fmemopen(const_cast<char*>(doc.data()), doc.size(), "r");
          ASSERT_NE(fp, nullptr);
          root = toml_parse_file_ex(fp, &opts, &e);
          std::fclose(fp);
        } else {
          root = toml_parse_ex(doc.data(), doc.size(), &opts, &e);
        }
        EXPECT_LE(rec.peak_bytes(), limit);
        if (!root) {
          EXPECT_EQ(e.code, TOML_ERR_MEMORY_LIMIT) << e.message;
        }
        toml_free(root);
        EXPECT_EQ(rec.live_blocks(), 0u);
      }
    }
  }
}

// Under any limit a strict parse fails with the limit's message or with the
// failure it has without a limit: a refusal of the limit is not taken for
// the refusal of a byte that is not UTF-8 after its place, which can stand
// past an earlier fault of the construct being read.
TEST(MemoryLimit, UnderEveryLimitAStrictParseFailsWithTheLimitOrAsWithoutIt) {
  const std::string doc = pairs_of_size(300) + "d.y = 1\nd.y = \xFF\n";
  toml_options opts{};
  opts.strict = 1;
  toml_error unlimited;
  ASSERT_EQ(toml_parse_ex(doc.data(), doc.size(), &opts, &unlimited), nullptr);
  ASSERT_STREQ(unlimited.message, "line 22: key exists");
  for (uint64_t limit = 256; limit < 8192; limit++) {
    SCOPED_TRACE(limit);
    opts.max_memory = limit;
    toml_error e;
    ASSERT_EQ(toml_parse_ex(doc.data(), doc.size(), &opts, &e), nullptr);
    if (e.code != TOML_ERR_MEMORY_LIMIT) {
      EXPECT_STREQ(e.message, unlimited.message);
      EXPECT_EQ(e.offset, unlimited.offset);
    }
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

// A file whose buffer fits under the limit while the tree's first chunk
// does not: the refusal is the tree's, placed at the start of the text,
// which its record is filled from before the buffer is released.
TEST(MemoryLimit, AFileWhoseBufferFitsButNotItsFirstChunkFailsAtItsStart) {
  for (size_t size : {size_t{100}, size_t{5000}, size_t{300000}}) {
    const std::string doc = pairs_of_size(size);
    for (uint64_t past : {uint64_t{1}, uint64_t{200}}) {
      const uint64_t limit = file_buffer_bytes(doc.size()) + past;
      SCOPED_TRACE(std::to_string(doc.size()) + " bytes, limit " + std::to_string(limit));
      FILE* fp = file_of(doc);
      ASSERT_NE(fp, nullptr);
      toml_options opts = limited(limit);
      toml_error e;
      EXPECT_EQ(toml_parse_file_ex(fp, &opts, &e), nullptr);
      std::fclose(fp);
      EXPECT_EQ(e.message, "line 1: document needs more than " + std::to_string(limit) +
                               " bytes of memory");
      EXPECT_EQ(e.code, TOML_ERR_MEMORY_LIMIT);
      EXPECT_EQ(e.line, 1);
      EXPECT_EQ(e.column, 1);
      EXPECT_EQ(e.offset, 0u);
      EXPECT_STREQ(e.excerpt, "key0 = 'value'");
      EXPECT_EQ(e.excerpt_column, 1);
    }
  }
}

// Every limit from nothing to enough, for a file read in one go and for one
// read under the recording hooks: a refusal is the buffer's (no place) or
// the tree's (a place in the text), and a parse within the limit gives the
// tree of the unlimited one; nothing is left behind either way.
TEST(MemoryLimit, AFileUnderEveryLimitFailsCleanlyOrGivesTheWholeTree) {
  for (size_t size : {size_t{100}, size_t{5000}, size_t{300000}}) {
    const std::string doc = pairs_of_size(size);
    char err[200];
    toml_table* whole = toml_parse(doc.c_str(), err, sizeof err);
    ASSERT_NE(whole, nullptr) << err;
    const std::string expected = dump_tree(whole);
    toml_free(whole);
    for (bool recorded : {false, true}) {
      std::vector<uint64_t> limits;
      for (uint64_t l = 64; l < (uint64_t{1} << 26); l += l / 8)
        limits.push_back(l);
      const uint64_t buffer = file_buffer_bytes(doc.size());
      for (uint64_t l = buffer - 2; l < buffer + 3; l++)
        limits.push_back(l);
      bool succeeded = false;
      for (uint64_t limit : limits) {
        SCOPED_TRACE(std::to_string(doc.size()) + " bytes, limit " +
                     std::to_string(limit) + (recorded ? ", recorded" : ""));
        std::unique_ptr<alloc_recorder> rec;
        if (recorded) rec = std::make_unique<alloc_recorder>();
        FILE* fp = file_of(doc);
        ASSERT_NE(fp, nullptr);
        toml_options opts = limited(limit);
        toml_error e;
        toml_table* root = toml_parse_file_ex(fp, &opts, &e);
        std::fclose(fp);
        if (root) {
          succeeded = true;
          EXPECT_EQ(dump_tree(root), expected);
          toml_free(root);
        } else {
          const std::string tail =
              "document needs more than " + std::to_string(limit) + " bytes of memory";
          EXPECT_EQ(e.code, TOML_ERR_MEMORY_LIMIT);
          if (e.line == 0) {
            EXPECT_EQ(e.message, tail);
          } else {
            EXPECT_EQ(e.message, "line " + std::to_string(e.line) + ": " + tail);
            EXPECT_LE(e.offset, doc.size());
          }
        }
        if (rec) {
          EXPECT_EQ(rec->live_blocks(), 0u);
          EXPECT_EQ(rec->bad_releases(), 0);
        }
      }
      EXPECT_TRUE(succeeded);
    }
  }
}
