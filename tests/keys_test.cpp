// Key normalisation, key lookup and the insertion routines, called directly
// on trees under a hand-made parse context.
#include "alloc_hooks.h"
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace toml::internal;
using test_support::alloc_recorder;
using test_support::dump_tree;

namespace {

int32_t len32(const std::string& s) {
  return static_cast<int32_t>(s.size());
}

// A parse context with an error buffer and an empty root, released after
// the test together with the context's key index.
class KeyTest : public ::testing::Test {
protected:
  void SetUp() override {
    ctx.errbuf = err;
    ctx.errbufsz = sizeof err;
    root = new_record<toml_table>();
    ASSERT_NE(root, nullptr);
    ctx.root = root;
    ctx.curtab = root;
  }
  void TearDown() override {
    toml_free(root); // with the key indexes its tables own
  }

  // Normalised key as a string, or the message when normalisation fails.
  std::string normalize(const std::string& slice) {
    err[0] = 0;
    char* key = normalize_key(&ctx, 7, slice.data(), len32(slice));
    if (!key) return "FAIL " + std::string(err);
    std::string out = key;
    ppfree(key);
    return out;
  }

  toml_keyval* pair(toml_table* t, const std::string& key, const std::string& value,
                    int line = 1) {
    value_text = value;
    const token raw{token_kind::STRING, line, value_text.data(), len32(value_text), 0};
    return create_keyval_in_table(&ctx, t, line, key.data(), len32(key), raw);
  }
  toml_array* array(toml_table* t, const std::string& key, int kind = 0, int line = 1) {
    return create_keyarray_in_table(&ctx, t, line, key.data(), len32(key), kind);
  }
  toml_table* table(toml_table* t, const std::string& key, int line = 1) {
    return create_keytable_in_table(&ctx, t, line, key.data(), len32(key));
  }

  char err[200] = "";
  parse_context ctx{};
  toml_table* root = nullptr;
  std::string value_text;
};

struct normalize_case {
  const char* slice;
  std::string expected; // the key, or "FAIL " and the message
};

} // namespace

TEST_F(KeyTest, NormalizeKeyGivesTheStoredFormOrTheMessage) {
  const std::vector<normalize_case> cases = {
      // bare keys: letters, digits, '_' and '-' as they stand
      {"abc", "abc"},
      {"under_score", "under_score"},
      {"with-hyphen", "with-hyphen"},
      {"123", "123"},
      {"-1", "-1"},
      {"A", "A"},
      {"", ""},
      {"a+b", "FAIL line 7: bad key"},
      {"a:b", "FAIL line 7: bad key"},
      {"a b", "FAIL line 7: bad key"},
      {"caf\xC3\xA9", "FAIL line 7: bad key"},
      {"\xEF\xBB\xBF"
       "a",
       "FAIL line 7: bad key"},
      // literal keys are copied byte for byte, backslashes included
      {"'a\\tb'", "a\\tb"},
      {"''", ""},
      {"'a.b'", "a.b"},
      {"'''ab'''", "ab"},
      {"'''a\nb'''", "FAIL line 7: bad key"},
      // basic keys are decoded
      {"\"a b\"", "a b"},
      {"\"\"", ""},
      {"\"a\\\"b\"", "a\"b"},
      {"\"\\u00E9\"", "\xC3\xA9"},
      {"\"\"\"x\"\"\"", "x"},
      {"\"a\\nb\"", "FAIL line 7: bad key"},
      {"\"\"\"a\nb\"\"\"", "FAIL line 7: bad key"},
      // an escaped NUL in any form is refused like a line break, since the
      // stored key would end there
      {"\"a\\u0000b\"", "FAIL line 7: bad key"},
      {"\"a\\u0000\\nb\"", "FAIL line 7: bad key"},
      {"\"admin\\U00000000\"", "FAIL line 7: bad key"},
      {"\"\\x00\"", "FAIL line 7: bad key"},
      {"\"\"\"a\\u0000\"\"\"", "FAIL line 7: bad key"},
      {"'a\\u0000'", "a\\u0000"},
      // the newer escapes decode in keys as in strings
      {"\"\\e\\x41\\xE9\"", "\x1B"
                            "A\xC3\xA9"},
      // the decoder's own messages reach the caller with the key's line
      {"\"a\x01"
       "b\"",
       "FAIL line 7: invalid char U+0001"},
      {"\"\\uD800\"", "FAIL line 7: illegal ucs code in \\u or \\U"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slice);
    EXPECT_EQ(normalize(c.slice), c.expected);
  }
}

TEST_F(KeyTest, NormalizeKeyReadsOnlyTheSlice) {
  const char text[] = "ab+cd";
  char* key = normalize_key(&ctx, 1, text, 2);
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key, "ab");
  ppfree(key);
}

TEST_F(KeyTest, CheckKeyAnswersTheSortAndFillsOnlyTheMatchingPlace) {
  toml_keyval* kv = pair(root, "v", "1");
  toml_array* arr = array(root, "a");
  toml_table* sub = table(root, "t");
  ASSERT_TRUE(kv && arr && sub);

  toml_keyval* pv = kv;
  toml_array* pa = arr;
  toml_table* pt = sub;
  EXPECT_EQ(check_key(&ctx, root, "v", &pv, &pa, &pt), 'v');
  EXPECT_EQ(pv, kv);
  EXPECT_EQ(pa, nullptr);
  EXPECT_EQ(pt, nullptr);
  EXPECT_EQ(check_key(&ctx, root, "a", &pv, &pa, &pt), 'a');
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(pa, arr);
  EXPECT_EQ(pt, nullptr);
  EXPECT_EQ(check_key(&ctx, root, "t", &pv, &pa, &pt), 't');
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(pa, nullptr);
  EXPECT_EQ(pt, sub);
  EXPECT_EQ(check_key(&ctx, root, "x", &pv, &pa, &pt), 0);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(pa, nullptr);
  EXPECT_EQ(pt, nullptr);

  // Places given as null are skipped.
  EXPECT_EQ(check_key(&ctx, root, "t", nullptr, nullptr, nullptr), 't');
  EXPECT_EQ(check_key(&ctx, root, "T", nullptr, nullptr, nullptr), 0);
}

TEST_F(KeyTest, EveryInsertionRefusesAKeyUsedInAnyList) {
  ASSERT_NE(pair(root, "v", "1"), nullptr);
  ASSERT_NE(array(root, "a"), nullptr);
  ASSERT_NE(table(root, "t"), nullptr);
  const std::string before = dump_tree(root);
  for (const char* key : {"v", "a", "t", "\"v\"", "'a'", "\"\\u0074\""}) {
    SCOPED_TRACE(key);
    err[0] = 0;
    EXPECT_EQ(pair(root, key, "2", 4), nullptr);
    EXPECT_STREQ(err, "line 4: key exists");
    err[0] = 0;
    EXPECT_EQ(array(root, key, 0, 5), nullptr);
    EXPECT_STREQ(err, "line 5: key exists");
    err[0] = 0;
    EXPECT_EQ(table(root, key, 6), nullptr);
    EXPECT_STREQ(err, "line 6: key exists");
  }
  EXPECT_EQ(dump_tree(root), before);
  EXPECT_EQ(dump_tree(root), "{v=1, a=[--:], t={}}");
}

TEST_F(KeyTest, InsertionsStoreTheKeyTheKindAndTheValueToken) {
  ASSERT_NE(pair(root, "\"a b\"", "'x'"), nullptr);
  toml_array* arr = array(root, "arr", 't');
  ASSERT_NE(arr, nullptr);
  EXPECT_EQ(arr->kind, 't');
  ASSERT_NE(table(root, "'q.r'"), nullptr);
  EXPECT_EQ(dump_tree(root), "{\"a b\"='x', arr=[t-:], \"q.r\"={}}");
}

TEST_F(KeyTest, ABadKeyAddsNothing) {
  EXPECT_EQ(pair(root, "a+b", "1", 3), nullptr);
  EXPECT_STREQ(err, "line 3: bad key");
  EXPECT_EQ(table(root, "a+b", 3), nullptr);
  EXPECT_EQ(array(root, "a+b", 0, 3), nullptr);
  EXPECT_EQ(dump_tree(root), "{}");
}

TEST_F(KeyTest, AnImplicitTableIsDefinedExactlyOnce) {
  toml_table* a = table(root, "a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(table(a, "b"), nullptr);
  a->implicit = 1;

  EXPECT_EQ(table(root, "a"), a);
  EXPECT_EQ(a->implicit, 0);
  EXPECT_EQ(dump_tree(root), "{a={b={}}}");

  EXPECT_EQ(table(root, "a", 9), nullptr);
  EXPECT_STREQ(err, "line 9: key exists");
}

TEST_F(KeyTest, AnImplicitTableIsNoExcuseForAPairOrAnArray) {
  toml_table* a = table(root, "a");
  ASSERT_NE(a, nullptr);
  a->implicit = 1;
  EXPECT_EQ(pair(root, "a", "1", 2), nullptr);
  EXPECT_STREQ(err, "line 2: key exists");
  EXPECT_EQ(array(root, "a", 0, 3), nullptr);
  EXPECT_STREQ(err, "line 3: key exists");
  EXPECT_EQ(a->implicit, 1);
}

TEST_F(KeyTest, TableInArrayIsAppendedAfterTheExistingElements) {
  toml_array* arr = array(root, "arr", 't');
  ASSERT_NE(arr, nullptr);
  toml_table* first = create_table_in_array(&ctx, arr);
  toml_table* second = create_table_in_array(&ctx, arr);
  ASSERT_TRUE(first && second);
  ASSERT_NE(pair(first, "x", "1"), nullptr);

  // The array holds its tables in segments that never move.
  toml_table* third = create_table_in_array(&ctx, arr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(toml_array_nelem(arr), 3);
  EXPECT_EQ(toml_table_at(arr, 2), third);
  EXPECT_EQ(toml_table_at(arr, 0), first);
  EXPECT_EQ(toml_table_at(arr, 1), second);
  EXPECT_EQ(third->key, nullptr);
  EXPECT_EQ(element_at(arr, 2).sort(), 't');
  EXPECT_EQ(dump_tree(arr), "arr=[t-: {x=1}, {}, {}]");
}

// Tables of every size around the point where a table's entries move into
// the key index: every key is still found with its sort and node, and every
// duplicate is still refused, in whichever list it stands.
TEST_F(KeyTest, LookupsAndDuplicateChecksHoldForTablesOfEverySize) {
  for (int n = 1; n <= 40; n++) {
    SCOPED_TRACE(n);
    toml_table* t = table(root, "t" + std::to_string(n));
    ASSERT_NE(t, nullptr);
    std::vector<void*> nodes;
    for (int i = 0; i < n; i++) {
      std::string key = "k" + std::to_string(i);
      void* node = nullptr;
      switch (i % 3) {
      case 0: node = pair(t, key, std::to_string(i)); break;
      case 1: node = array(t, key); break;
      default: node = table(t, key); break;
      }
      ASSERT_NE(node, nullptr) << err;
      nodes.push_back(node);
    }
    for (int i = 0; i < n; i++) {
      std::string key = "k" + std::to_string(i);
      toml_keyval* kv;
      toml_array* arr;
      toml_table* sub;
      int what = check_key(&ctx, t, key.c_str(), &kv, &arr, &sub);
      int expected = "vat"[i % 3];
      ASSERT_EQ(what, expected) << key;
      void* found = what == 'v'   ? static_cast<void*>(kv)
                    : what == 'a' ? static_cast<void*>(arr)
                                  : static_cast<void*>(sub);
      EXPECT_EQ(found, nodes[static_cast<size_t>(i)]);
      EXPECT_EQ(pair(t, key, "0"), nullptr);
      EXPECT_EQ(array(t, "'" + key + "'"), nullptr);
      EXPECT_EQ(table(t, "\"" + key + "\""), nullptr);
    }
    EXPECT_EQ(check_key(&ctx, t, "k", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(check_key(&ctx, t, "", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(toml_table_nkval(t) + toml_table_narr(t) + toml_table_ntab(t), n);
  }
}

// Big tables with the same keys under different parents do not see each
// other's entries.
TEST_F(KeyTest, TheIndexKeepsTablesApart) {
  toml_table* a = table(root, "a");
  toml_table* b = table(root, "b");
  ASSERT_TRUE(a && b);
  for (int i = 0; i < 100; i++) {
    std::string key = "k" + std::to_string(i);
    ASSERT_NE(pair(a, key, "1"), nullptr);
    if (i % 2) {
      ASSERT_NE(table(b, key), nullptr);
    }
  }
  for (int i = 0; i < 100; i++) {
    std::string key = "k" + std::to_string(i);
    EXPECT_EQ(check_key(&ctx, a, key.c_str(), nullptr, nullptr, nullptr), 'v');
    EXPECT_EQ(check_key(&ctx, b, key.c_str(), nullptr, nullptr, nullptr),
              i % 2 ? 't' : 0);
  }
  // The empty key is a key like any other, distinct from every table.
  ASSERT_NE(pair(a, "\"\"", "2"), nullptr);
  EXPECT_EQ(check_key(&ctx, a, "", nullptr, nullptr, nullptr), 'v');
  EXPECT_EQ(check_key(&ctx, b, "", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(pair(a, "''", "3"), nullptr);
}

// A table filled without the insertion routines (as other code may build
// one) is scanned, not looked up in an index that never saw it.
TEST_F(KeyTest, CheckKeyScansABigTableTheIndexNeverSaw) {
  toml_table* t = table(root, "t");
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 50; i++) {
    table_body* b = own_body(t);
    ASSERT_NE(b, nullptr);
    toml_table** list = expand_list(b->tab, b->ntab);
    ASSERT_NE(list, nullptr);
    b->tab = list;
    toml_table* sub = new_record<toml_table>();
    ASSERT_NE(sub, nullptr);
    b->tab[b->ntab++] = sub;
    sub->key = STRDUP(("s" + std::to_string(i)).c_str());
  }
  toml_table* found;
  EXPECT_EQ(check_key(&ctx, t, "s37", nullptr, nullptr, &found), 't');
  EXPECT_EQ(found, t->tab()[37]);
  EXPECT_EQ(check_key(&ctx, t, "s50", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(check_key(nullptr, t, "s0", nullptr, nullptr, nullptr), 't');
}

// Each insertion routine that runs out of memory reports its own site and
// leaves a tree that toml_free releases completely.
TEST(KeyInsertion, EachFailedAllocationNamesItsSiteAndLeavesAValidTree) {
  struct site_case {
    const char* what;
    long nth; // the allocation to fail, counted from the insertion's start
    const char* message;
  };
  // Allocations in order: the key copy, the grown list, the record. A pair's
  // short bare key needs no copy of its own, and its record's block holds its
  // key and value text.
  const std::vector<site_case> cases = {
      {"pair", 1, "out of memory (toml.c:751)"},
      {"pair", 2, "out of memory (toml.c:757)"},
      {"quoted pair", 1, "out of memory (toml.c:1503)"},
      {"quoted pair", 2, "out of memory (toml.c:751)"},
      {"quoted pair", 3, "out of memory (toml.c:757)"},
      {"long pair", 1, "out of memory (toml.c:675)"},
      {"long pair", 2, "out of memory (toml.c:751)"},
      {"long pair", 3, "out of memory (toml.c:757)"},
      {"array", 2, "out of memory (toml.c:841)"},
      {"array", 3, "out of memory (toml.c:848)"},
      {"table", 2, "out of memory (toml.c:798)"},
      {"table", 3, "out of memory (toml.c:805)"},
      {"literal", 1, "out of memory (toml.c:642)"},
      {"element", 1, "out of memory (toml.c:904)"},
      {"mixed", 1, "out of memory (toml.c:905)"},
      {"mixed", 2, "out of memory (toml.c:910)"},
  };
  const std::string long_key(100, 'k');
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.nth));
    alloc_recorder rec;
    char err[200] = "";
    parse_context ctx{};
    ctx.errbuf = err;
    ctx.errbufsz = sizeof err;
    toml_table* root = new_record<toml_table>();
    ASSERT_NE(root, nullptr);
    const char value[] = "42";
    ctx.tok = token{token_kind::STRING, 1, value, 2, 0};
    toml_array* arr = create_keyarray_in_table(&ctx, root, 1, "arr", 3, 't');
    ASSERT_NE(arr, nullptr);
    ASSERT_NE(create_table_in_array(&ctx, arr), nullptr);
    // An array that holds other elements keeps its tables as records of
    // their own.
    toml_array* mixed = create_keyarray_in_table(&ctx, root, 1, "mixed", 5, 'm');
    ASSERT_NE(mixed, nullptr);

    rec.fail_nth(c.nth);
    bool failed;
    std::string w = c.what;
    if (w == "pair")
      failed = !create_keyval_in_table(&ctx, root, 1, "k", 1, ctx.tok);
    else if (w == "long pair") // past the buffer a short bare key is read into
      failed = !create_keyval_in_table(&ctx, root, 1, long_key.c_str(),
                                       static_cast<int32_t>(long_key.size()), ctx.tok);
    else if (w == "quoted pair")
      failed = !create_keyval_in_table(&ctx, root, 1, "\"k\"", 3, ctx.tok);
    else if (w == "array")
      failed = !create_keyarray_in_table(&ctx, root, 1, "k", 1, 0);
    else if (w == "table")
      failed = !create_keytable_in_table(&ctx, root, 1, "k", 1);
    else if (w == "literal")
      failed = !create_keytable_in_table(&ctx, root, 1, "'k'", 3);
    else if (w == "element")
      failed = !create_table_in_array(&ctx, arr);
    else
      failed = !create_table_in_array(&ctx, mixed);
    EXPECT_TRUE(failed);
    EXPECT_STREQ(err, c.message);
    toml_free(root);
    EXPECT_EQ(rec.live_blocks(), 0u);
    EXPECT_EQ(rec.bad_releases(), 0);
  }
}
