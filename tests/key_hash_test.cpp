// The keyed hash of the key index: keys that differ in one byte hash apart,
// in the low bits that place a slot too, and a hash key changes every hash.
#include "internal.h"
#include "key_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

using namespace toml::internal;

namespace {

// Every key of every length from 0 to 40: a prefix of one text, and that
// prefix with one byte replaced by each other byte value, at each position.
// The keys are all distinct; there are 41 + 255 * (1 + 2 + ... + 40).
std::vector<std::string> keys_one_byte_apart() {
  const std::string text = "server.port_alpha-beta/gamma:delta=omega!";
  std::vector<std::string> keys;
  for (size_t len = 0; len <= 40; len++) {
    std::string base = text.substr(0, len);
    keys.push_back(base);
    for (size_t at = 0; at < len; at++)
      for (int b = 0; b < 256; b++) {
        if (static_cast<char>(b) == base[at]) continue;
        std::string k = base;
        k[at] = static_cast<char>(b);
        keys.push_back(k);
      }
  }
  return keys;
}

uint64_t hash_of(const hash_key& k, const std::string& key) {
  return keyed_hash(k, key.data(), key.size());
}

// Pairs of equal values among hashes.
size_t collisions(std::vector<uint64_t> hashes) {
  std::sort(hashes.begin(), hashes.end());
  size_t n = 0;
  for (size_t i = 1; i < hashes.size(); i++)
    n += hashes[i] == hashes[i - 1];
  return n;
}

// Hash keys of every shape: the ones a random seed gives, and degenerate
// ones that a weak construction would turn into a weak hash.
struct named_key {
  const char* name;
  hash_key key;
};
const named_key hash_keys[] = {
    {"zero", {0, 0}},
    {"all ones", {~uint64_t{0}, ~uint64_t{0}}},
    {"equal halves", {0x0123456789abcdefULL, 0x0123456789abcdefULL}},
    {"one bit each", {1, uint64_t{1} << 63}},
    {"random", {0x9c2f1e6b57d04a83ULL, 0x3b7ae05fd1c86294ULL}},
};

} // namespace

TEST(KeyHash, KeysOneByteApartHashApart) {
  const std::vector<std::string> keys = keys_one_byte_apart();
  const double n = static_cast<double>(keys.size());
  // Pairs expected to share the low 32 bits by chance, about 5 here.
  const double chance = n * (n - 1) / 2 / 4294967296.0;
  for (const named_key& k : hash_keys) {
    SCOPED_TRACE(k.name);
    std::vector<uint64_t> full, low;
    std::vector<size_t> buckets(1024);
    for (const std::string& key : keys) {
      uint64_t h = hash_of(k.key, key);
      full.push_back(h);
      low.push_back(h & 0xffffffff);
      buckets[h & 1023]++;
    }
    EXPECT_EQ(collisions(full), 0u);
    EXPECT_LE(static_cast<double>(collisions(low)), 4 * chance + 10);
    // The index places a slot by the low bits: a slot array of 1024 gets
    // about 204 keys a slot, give or take 14.
    const double mean = n / 1024;
    size_t most = *std::max_element(buckets.begin(), buckets.end());
    size_t least = *std::min_element(buckets.begin(), buckets.end());
    EXPECT_LT(static_cast<double>(most), mean + 7 * std::sqrt(mean));
    EXPECT_GT(static_cast<double>(least), mean - 7 * std::sqrt(mean));
  }
}

// A hash key differing in one bit, or with its halves swapped, changes the
// hash of every key, whatever its length.
TEST(KeyHash, AnotherHashKeyGivesOtherHashes) {
  const std::vector<std::string> keys = keys_one_byte_apart();
  const hash_key base = {0x9c2f1e6b57d04a83ULL, 0x3b7ae05fd1c86294ULL};
  struct row {
    const char* name;
    hash_key other;
  };
  const row rows[] = {
      {"low bit of k0", {base.k0 ^ 1, base.k1}},
      {"high bit of k0", {base.k0 ^ (uint64_t{1} << 63), base.k1}},
      {"low bit of k1", {base.k0, base.k1 ^ 1}},
      {"high bit of k1", {base.k0, base.k1 ^ (uint64_t{1} << 63)}},
      {"halves swapped", {base.k1, base.k0}},
      {"zero", {0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    size_t same = 0, same_low = 0;
    for (const std::string& key : keys) {
      uint64_t a = hash_of(base, key), b = hash_of(r.other, key);
      same += a == b;
      same_low += (a & 0xffffffff) == (b & 0xffffffff);
    }
    EXPECT_EQ(same, 0u);
    // By chance, about one key in 2^32.
    EXPECT_LE(same_low, 2u);
  }
}

// Every big table draws a hash key of its own: the same keys in two tables
// of one tree hash apart.
TEST(KeyHash, EachTableHashesWithAKeyOfItsOwn) {
  std::string doc;
  for (const char* table : {"[a]\n", "[b]\n"}) {
    doc += table;
    for (int i = 0; i < 100; i++)
      doc += "k" + std::to_string(i) + " = 1\n";
  }
  char err[200];
  toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  const toml_table* a = toml_table_in(root, "a");
  const toml_table* b = toml_table_in(root, "b");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->index() && b->index());
  std::unordered_set<uint64_t> seen;
  for (int i = 0; i < 100; i++) {
    std::string key = "k" + std::to_string(i);
    uint64_t ha = index_hash(a->index(), key.data(), key.size());
    uint64_t hb = index_hash(b->index(), key.data(), key.size());
    EXPECT_NE(ha, hb) << key;
    EXPECT_TRUE(seen.insert(ha).second) << key;
    EXPECT_TRUE(seen.insert(hb).second) << key;
  }
  toml_free(root);
}

// The index compares keys of every length whole: equal only when every
// byte up to the length is, whatever lies after it.
TEST(KeyCompare, EveryByteUpToTheLengthCounts) {
  const std::string text = "server.port_alpha-beta/gamma:delta=omega!";
  for (size_t len = 0; len <= 40; len++) {
    SCOPED_TRACE(len);
    const std::string a = text.substr(0, len + 1);
    EXPECT_TRUE(same_bytes(a.data(), a.c_str(), len));
    std::string after = a;
    after[len] = '#';
    EXPECT_TRUE(same_bytes(a.data(), after.data(), len));
    for (size_t at = 0; at < len; at++)
      for (unsigned char flip : {0x01, 0x80, 0xff}) {
        std::string b = a;
        b[at] = static_cast<char>(b[at] ^ flip);
        EXPECT_FALSE(same_bytes(a.data(), b.data(), len)) << "byte " << at;
        EXPECT_FALSE(same_bytes(b.data(), a.data(), len)) << "byte " << at;
      }
  }
}

// An indexed table with keys of every length from 0 to 40 finds each of
// them, and none of the keys one byte away or one byte longer.
TEST(KeyCompare, AnIndexedTableFindsKeysOfEveryLengthExactly) {
  const std::string text = "server.port_alpha-beta/gamma:delta=omega!";
  std::string doc;
  for (int i = 0; i < 80; i++)
    doc += "pad" + std::to_string(i) + " = 0\n";
  for (size_t len = 0; len <= 40; len++)
    doc += "\"" + text.substr(0, len) + "\" = " + std::to_string(len) + "\n";
  char err[200];
  toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  ASSERT_NE(root->index(), nullptr);
  for (size_t len = 0; len <= 40; len++) {
    SCOPED_TRACE(len);
    const std::string key = text.substr(0, len);
    const char* raw = toml_raw_in(root, key.c_str());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw, std::to_string(len));
    for (size_t at = 0; at < len; at++) {
      std::string near = key;
      near[at] = near[at] == '~' ? '}' : '~';
      EXPECT_EQ(toml_raw_in(root, near.c_str()), nullptr) << near;
    }
    std::string longer = key + "~";
    EXPECT_EQ(toml_raw_in(root, longer.c_str()), nullptr);
  }
  toml_free(root);
}
