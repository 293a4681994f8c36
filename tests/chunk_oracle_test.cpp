// The two storage modes as each other's oracle: one block per node is
// simple, so a chunked tree must be the same tree, entry by entry, for
// generated documents of every shape, at the shipped sizes (documents up to
// a few MB) and at tiny sizes, where a few hundred bytes walk every path of
// the chunks (new chunks, own blocks, growth in place and by realloc,
// give-up, spare reuse, shared keys) and of the key index.
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace toml::internal;
using test_support::dump_tree;

namespace {

struct parsed {
  toml_table* root = nullptr;
  std::string error;
};

parsed parse_as(const std::string& text, tree_mode mode, const tree_settings* settings) {
  char err[200];
  parsed p;
  p.root =
      parse_document(text.c_str(), err, sizeof err, max_document_size, mode, settings);
  if (!p.root) p.error = err;
  return p;
}

// Every entry of tab is found by its key, as what it is, and the lookups of
// keys that are not there find nothing; then the same for each subtable.
void expect_lookups_find_every_entry(const toml_table* tab) {
  for (int i = 0; const char* key = toml_key_in(tab, i); i++) {
    bool kval = i < toml_table_nkval(tab);
    bool arr = !kval && i < toml_table_nkval(tab) + toml_table_narr(tab);
    ASSERT_EQ(toml_key_exists(tab, key), 1) << key;
    ASSERT_EQ(toml_raw_in(tab, key) != nullptr, kval) << key;
    ASSERT_EQ(toml_array_in(tab, key) != nullptr, arr) << key;
    ASSERT_EQ(toml_table_in(tab, key) != nullptr, !kval && !arr) << key;
  }
  for (const char* missing : {"", "no such key", "k-1"})
    ASSERT_EQ(toml_key_exists(tab, missing), 0) << missing;
  for (int i = 0; i < toml_table_ntab(tab); i++)
    expect_lookups_find_every_entry(toml_table_tab_at(tab, i, nullptr));
}

// The per-block tree at the shipped sizes against the chunked tree (and the
// per-block tree) at the given sizes.
void expect_same_trees(const std::string& doc, const tree_settings* settings) {
  SCOPED_TRACE(doc.size() < 200 ? doc : doc.substr(0, 200) + "...");
  parsed reference = parse_as(doc, tree_mode::blocks, nullptr);
  parsed chunks = parse_as(doc, tree_mode::chunks, settings);
  parsed blocks = parse_as(doc, tree_mode::blocks, settings);
  ASSERT_EQ(chunks.error, reference.error);
  ASSERT_EQ(blocks.error, reference.error);
  if (reference.root) {
    std::string expected = dump_tree(reference.root);
    EXPECT_EQ(dump_tree(chunks.root), expected);
    EXPECT_EQ(dump_tree(blocks.root), expected);
    expect_lookups_find_every_entry(chunks.root);
  }
  toml_free(reference.root);
  toml_free(chunks.root);
  toml_free(blocks.root);
}

// Random documents of many shapes, from a seed.
class document_maker {
public:
  explicit document_maker(uint32_t seed) : rng_(seed) {}

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // A scalar of one of the element kinds, or a small nested value.
  std::string scalar(int kind) {
    switch (kind % 9) {
    case 0: return std::to_string(pick(-100000, 100000));
    case 1:
      return std::to_string(pick(0, 999)) + "." + std::to_string(pick(0, 99)) + "e-3";
    case 2: return pick(0, 1) ? "true" : "false";
    case 3: return "\"s" + std::string(static_cast<size_t>(pick(0, 12)), 'x') + "\\t\"";
    case 4: return "'lit " + std::to_string(pick(0, 9999)) + "'";
    case 5: return "1979-05-27T07:32:00Z";
    case 6: return "{ a = " + std::to_string(pick(0, 9)) + ", b.c = 'x' }";
    case 7: return "[ " + std::to_string(pick(0, 9)) + ", [ 'y' ] ]";
    default: return "\"\"\"multi\nline\"\"\"";
    }
  }

  std::string array_of(int kind, int n) {
    std::string out = "[";
    for (int i = 0; i < n; i++) {
      out += scalar(kind);
      out += i % 16 == 15 ? ",\n" : ", ";
    }
    return out + "]";
  }

  std::string pairs(const std::string& prefix, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
      out += prefix + std::to_string(i) + " = " + scalar(pick(0, 8)) + "\n";
    return out;
  }

  // One document of a shape chosen by the seed, its size scaled by scale.
  std::string document(int scale) {
    std::string doc;
    int parts = pick(1, 4);
    for (int part = 0; part < parts; part++) {
      std::string table = "[t" + std::to_string(part) + "]\n";
      switch (pick(0, 6)) {
      case 0: // a long array of one kind after earlier content
        doc += table + pairs("k", pick(0, 20 * scale)) +
               "a = " + array_of(pick(0, 8), pick(1, 200 * scale)) + "\n";
        break;
      case 1: // a wide table
        doc += table + pairs("w", pick(1, 60 * scale));
        break;
      case 2: // many small tables
        for (int i = 0, n = pick(1, 20 * scale); i < n; i++)
          doc += "[m" + std::to_string(part) + ".s" + std::to_string(i) + "]\n" +
                 pairs("v", pick(0, 3));
        break;
      case 3: // an array of tables with subtables
        for (int i = 0, n = pick(1, 10 * scale); i < n; i++)
          doc += "[[r" + std::to_string(part) + "]]\n" + pairs("e", pick(0, 4)) + "[r" +
                 std::to_string(part) + ".sub]\n" + pairs("x", pick(0, 2));
        break;
      case 4: // long strings
        doc += table + "s = '" +
               std::string(static_cast<size_t>(pick(0, 700 * scale)), 'q') + "'\n" +
               "b = \"" + std::string(static_cast<size_t>(pick(0, 300 * scale)), 'b') +
               "\"\n";
        break;
      case 5: { // inline nesting
        int depth = pick(1, 20);
        std::string v = "1";
        for (int i = 0; i < depth; i++)
          v = pick(0, 1) ? "[" + v + ", " + scalar(pick(0, 5)) + "]"
                         : "{ x = " + v + " }";
        doc += table + "n = " + v + "\n";
        break;
      }
      default: // dotted keys building nested tables
        for (int i = 0, n = pick(1, 20 * scale); i < n; i++)
          doc += table + "d" + std::to_string(i % 7) + ".e" + std::to_string(i) + " = " +
                 scalar(pick(0, 5)) + "\n";
        table.clear();
        break;
      }
    }
    return doc;
  }

private:
  std::mt19937 rng_;
};

// Sizes between the tiny and the shipped ones, from a seed, so that the
// thresholds meet each other in many orders.
tree_settings settings_from(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](size_t lo, size_t hi) {
    return std::uniform_int_distribution<size_t>(lo, hi)(rng);
  };
  tree_settings s;
  s.arena.first_chunk_min = pick(0, 2048);
  s.arena.first_chunk_max = s.arena.first_chunk_min + pick(0, 4096);
  s.arena.max_chunk = pick(256, 1 << 16);
  s.arena.own_chunk_from = pick(0, 1 << 14);
  s.arena.spare_classes = static_cast<int32_t>(pick(0, max_spare_classes));
  s.arena.share_keys_from = pick(0, 1) ? 0 : 1 << 20;
  s.arena.key_cache_min_slots = 1u << pick(0, 8);
  s.index.threshold = static_cast<int32_t>(pick(1, 80));
  s.index.first_slots = size_t{1} << pick(1, 9);
  s.index.fetch_ahead_from = pick(0, 1) ? 0 : size_t{1} << pick(1, 12);
  return s;
}

} // namespace

// The document that corrupted the heap: a long array after earlier content,
// whose element vector grew in place up to the own-block size.
TEST(ChunkOracle, ALongArrayAfterEarlierContentGivesTheSameTree) {
  std::string doc;
  for (int i = 0; i < 3000; i++)
    doc += "k" + std::to_string(i) + " = \"some value text\"\n";
  doc += "a = [";
  for (int i = 0; i < 16400; i++)
    doc += "1,";
  doc += "]\n";
  expect_same_trees(doc, nullptr);
  static constexpr tree_settings tiny = tiny_tree_settings();
  expect_same_trees(doc, &tiny);
}

// The parse of a big table fetches index slots ahead from the lines after
// each pair (at tiny sizes from the first slot array on). Whatever those
// lines hold, up to the text's last byte, the tree and every refusal are
// those of the shipped sizes.
TEST(ChunkOracle, WhatFollowsThePairsOfABigTableGivesTheSameTree) {
  static constexpr tree_settings tiny = tiny_tree_settings();
  std::string pairs;
  for (int i = 0; i < 12; i++)
    pairs += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const std::string long_key(70, 'q');
  const std::vector<std::string> tails = {
      "",
      "last = 1",
      "last = 1\n  ",
      "last = 1\n\t",
      "last = 1\nx",
      "last = 1\nk0",
      "last = 1\n\n\nk1 = 1\n",
      "a = 1\nb = 2\n k0 = 3\n",
      "a = 1\n\tb = 2\n\tk0 = 3\n",
      "long = '" + std::string(300, 'x') + "'\nb = 1\nk1 = 5\n",
      long_key + " = 1\nb = 2\n" + long_key + " = 3\n",
      "'q k' = 1\nb = 2\n\"q k\" = 2\n",
      "[t]\nk0 = 1\nk0 = 2\n",
      "m = '''\nk0 = 1\nk1 = 2\n'''\nz = 1\n",
      "a = 1\r\nb = 2\r\nk2 = 3\r\n",
      "d.x = 1\nd.y = 2\nd = 3\n",
      "arr = [\n1,\n2]\nk3 = 1\n",
  };
  for (const auto& tail : tails) {
    expect_same_trees(pairs + tail, &tiny);
    expect_same_trees("[top]\n" + pairs + tail, &tiny);
  }
}

TEST(ChunkOracle, GeneratedDocumentsAtTinySizesGiveTheSameTree) {
  static constexpr tree_settings tiny = tiny_tree_settings();
  for (uint32_t seed = 1; seed <= 300; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    document_maker maker(seed);
    expect_same_trees(maker.document(1 + static_cast<int>(seed % 3)), &tiny);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ChunkOracle, GeneratedDocumentsAtMixedSizesGiveTheSameTree) {
  for (uint32_t seed = 1; seed <= 200; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    tree_settings s = settings_from(seed);
    document_maker maker(seed * 7919);
    expect_same_trees(maker.document(1 + static_cast<int>(seed % 4)), &s);
    if (::testing::Test::HasFailure()) return;
  }
}

// At the shipped sizes the paths start at tens of KB to MBs: a few large
// documents of each shape reach them.
TEST(ChunkOracle, LargeGeneratedDocumentsGiveTheSameTree) {
  for (uint32_t seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    document_maker maker(seed);
    expect_same_trees(maker.document(400), nullptr);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ChunkOracle, LargeDocumentsOfEachShapeGiveTheSameTree) {
  document_maker maker(42);
  const std::vector<std::string> docs = {
      // every element kind in a long array after much earlier content
      maker.pairs("p", 5000) + "a = " + maker.array_of(0, 70000) + "\n",
      maker.pairs("p", 2000) + "a = " + maker.array_of(3, 30000) + "\n",
      maker.pairs("p", 2000) + "a = " + maker.array_of(6, 20000) + "\n",
      maker.pairs("p", 2000) + "a = " + maker.array_of(7, 20000) + "\n",
      // a wide table, and thousands of small tables
      maker.pairs("w", 60000),
      [&] {
        std::string d;
        for (int i = 0; i < 20000; i++)
          d += "[t" + std::to_string(i) + "]\nv = " + std::to_string(i) + "\n";
        return d;
      }(),
      // an array of tables, and long strings around the own-block size
      [&] {
        std::string d;
        for (int i = 0; i < 20000; i++)
          d += "[[srv]]\nname = 'n" + std::to_string(i) + "'\nport = 1\n";
        return d;
      }(),
      "s = '" + std::string(300000, 'x') + "'\nt = '" + std::string(1 << 21, 'y') +
          "'\n" + maker.pairs("k", 100),
  };
  for (const auto& doc : docs)
    expect_same_trees(doc, nullptr);
}
