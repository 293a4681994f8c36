// The document tree: growth, release order, hooks and lookups, on trees
// built by hand through the internal routines.
#include "alloc_hooks.h"
#include "internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace toml::internal;
using test_support::alloc_recorder;

namespace {

// Small tree builders; each aborts the test on a failed allocation.
toml_keyval* add_kval(toml_table* t, const char* key, const char* val) {
  // The lists and their counts live in the table's body, so each builder goes through own_body
  // before it touches them.
  table_body* b = own_body(t);
  // The result is stored back on every call, since growth moves the list to a new block; while
  // there is room, no allocation is made. The count goes up only once the record is in its slot.
  b->kval = expand_list(b->kval, b->nkval);
  auto* kv = new_record<toml_keyval>();
  kv->key = STRDUP(key);
  kv->val = STRDUP(val);
  b->kval[b->nkval++] = kv;
  return kv;
}

// The new array starts with no elements and no kind or type; add_val sets those. The tree owns it,
// so the returned pointer is good only until the root is freed.
toml_array* add_arr(toml_table* t, const char* key) {
  table_body* b = own_body(t);
  b->arr = expand_list(b->arr, b->narr);
  auto* a = new_record<toml_array>();
  a->key = STRDUP(key);
  b->arr[b->narr++] = a;
  return a;
}

// A null key makes a table without a name, the state the root and tables inside arrays are in.
toml_table* add_tab(toml_table* t, const char* key) {
  table_body* b = own_body(t);
  b->tab = expand_list(b->tab, b->ntab);
  auto* s = new_record<toml_table>();
  s->key = key ? STRDUP(key) : nullptr;
  b->tab[b->ntab++] = s;
  return s;
}

// Kind and type are set to 'v' and 'i' whatever raw holds, so a test that needs another kind must
// change the field itself afterwards.
void add_val(toml_array* a, const char* raw) {
  a->item = expand_arritem(a->item, a->nelem);
  a->item[a->nelem].set_val(STRDUP(raw));
  a->kind = 'v';
  a->type = 'i';
  a->nelem++;
}

} // namespace

// The recorder also keeps releases of null, so an empty history shows that the release hook was
// not called even with a null pointer.
TEST(TreeRelease, NullTableCallsNoHook) {
  alloc_recorder rec;
  toml_free(nullptr);
  EXPECT_EQ(rec.allocations(), 0);
  EXPECT_TRUE(rec.releases().empty());
}

// Keys and values are released in the order a document would list them: a table's key comes before
// its contents, and its pairs come before its arrays and subtables.
TEST(TreeRelease, ReleasesInDocumentOrderAndEachBlockOnce) {
  alloc_recorder rec;
  toml_table* root = new_record<toml_table>();
  toml_table* t = add_tab(root, "t");
  add_kval(t, "k", "1");
  toml_array* a = add_arr(t, "arr");
  add_val(a, "10");
  add_val(a, "20");
  toml_table* sub = add_tab(t, "sub");
  add_kval(sub, "x", "'y'");
  // Building the tree has already released null for the first growth of each list. Dropping that
  // history leaves just what toml_free does.
  rec.clear_history();

  toml_free(root);

  // The sum at the end comes to 24 blocks: 3 for the root and 21 for t and all below it.
  std::vector<std::string> heads = rec.released_heads();
  // Records and lists hold binary data; check the texts and the count.
  std::vector<std::string> texts;
  // A copied text fills its block up to the NUL: "arr" has a head of 3 characters in a block of 4
  // bytes. That test picks the texts out from the records and lists.
  for (const auto& r : rec.releases())
    if (r.ptr && r.size == r.head.size() + 1) texts.push_back(r.head);
  EXPECT_EQ(texts, (std::vector<std::string>{"t", "k", "1", "arr", "10", "20", "sub", "x",
                                             "'y'"}));
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
  EXPECT_EQ(rec.null_releases(), 0) << "unused lists must not reach the hook";
  // root: tab list, body, record; t: key, kv(3), kval list, arr(key, 2
  // texts, vector, record), arr list, sub(key, kv(3), kval list, body,
  // record), tab list, body, record.
  EXPECT_EQ(heads.size(), 3u + 1 + 3 + 1 + 5 + 1 + 7 + 1 + 2);
}

TEST(TreeRelease, OneKeyvalReleaseOrder) {
  alloc_recorder rec;
  toml_table* root = new_record<toml_table>();
  add_kval(root, "a", "1");
  EXPECT_EQ(rec.null_releases(), 1) << "first growth of an empty list";
  rec.clear_history();
  // The addresses are noted while the tree is alive, because its fields cannot be read once
  // toml_free has run.
  void* kv = root->kval()[0];
  void* list = root->kval();
  void* body = root->body;
  toml_free(root);
  const auto& r = rec.releases();
  // Six blocks: key, value, pair record, pair list, body and table record. Owners go after what
  // they own, so no pointer is read from a released block.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].head, "a");
  EXPECT_EQ(r[1].head, "1");
  EXPECT_EQ(r[2].ptr, kv);
  EXPECT_EQ(r[3].ptr, list);
  EXPECT_EQ(r[4].ptr, body);
  EXPECT_EQ(r[5].ptr, static_cast<void*>(root));
}

TEST(MemoryHooks, NullArgumentsKeepTheirHook) {
  alloc_recorder rec;
  toml_set_memutil(nullptr, nullptr);
  char* p = STRDUP("abc");
  EXPECT_EQ(rec.allocations(), 1);
  ppfree(p);
  EXPECT_EQ(rec.live_blocks(), 0u);

  // From here on blocks come straight from malloc, and the recorder does not know them.
  toml_set_memutil(std::malloc, nullptr); // only the allocation hook changes
  EXPECT_EQ(ppmalloc, static_cast<void* (*)(size_t)>(std::malloc));
  p = STRDUP("x");
  ppfree(p); // still the recorder's release hook: a foreign block
  EXPECT_EQ(rec.bad_releases(), 1);
  // The recorder's hook only counted the unknown block, so it still has to be freed here.
  std::free(p);
}

TEST(TextCopies, StrndupStopsAtNulAndAtN) {
  // The length of 5 takes in the NUL at index 2, so the copy ends there. The second call has no
  // NUL within its 3 bytes, and the copy gets one of its own.
  char* a = STRNDUP("ab\0cd", 5);
  EXPECT_STREQ(a, "ab");
  char* b = STRNDUP("abcdef", 3);
  EXPECT_STREQ(b, "abc");
  ppfree(a);
  ppfree(b);
}

// Capacity is worked out from the count alone, so growth depends on this rule being the same
// wherever it is used. A count of 5 gives 8, and one of 1025 gives 2048; with a least capacity of
// short_list, counts 1 to 4 all give 4.
TEST(ListGrowth, CapacityIsNextPowerOfTwo) {
  const int32_t cases[][2] = {{0, 0}, {1, 1},       {2, 2},      {3, 4},
                              {5, 8}, {1024, 1024}, {1025, 2048}};
  for (const auto& c : cases)
    EXPECT_EQ(list_capacity(c[0]), c[1]) << c[0];
  // Lists of pairs and element vectors start at four.
  const int32_t short_cases[][2] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {9, 16}};
  for (const auto& c : short_cases)
    EXPECT_EQ(list_capacity(c[0], short_list), c[1]) << c[0];
  // has_room agrees with the capacity at every count, for both.
  for (int32_t least : {1, short_list})
    for (int32_t n = 1; n < 300; n++)
      EXPECT_EQ(has_room(n, least), n < list_capacity(n, least)) << least << " " << n;
}

// New blocks are made at counts 0, 1, 2, 4 and so on up to 512, which is eleven in all. Only the
// first has no old list to release, hence the single null release.
TEST(ListGrowth, AllocatesOnlyWhenFullSoGrowthIsLinear) {
  alloc_recorder rec;
  void** list = nullptr;
  for (int32_t n = 0; n < 1000; n++) {
    list = expand_ptrarr(list, n);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[n], nullptr);
    list[n] = &list; // any non-null entry
  }
  EXPECT_EQ(rec.allocations(), 11); // capacities 1, 2, 4, ..., 1024
  EXPECT_EQ(rec.null_releases(), 1);
  ppfree(list);
  EXPECT_EQ(rec.live_blocks(), 0u);
}

// Four entries fill both lists, so the next expansion has to allocate. Its null result is
// deliberately not stored in the owner: the old list must stay valid and owned, or the final
// toml_free would leak it or release it twice.
TEST(ListGrowth, FailedGrowthLeavesOwnerIntact) {
  alloc_recorder rec;
  toml_table* t = new_record<toml_table>();
  for (const char* k : {"a", "b", "c", "d"}) // kval then full, at its least capacity
    add_kval(t, k, "2");
  toml_keyval** before = t->kval();
  rec.fail_nth(1);
  EXPECT_EQ(expand_list(t->kval(), t->nkval()), nullptr);
  EXPECT_EQ(t->kval(), before);
  EXPECT_EQ(t->nkval(), 4);
  EXPECT_STREQ(toml_raw_in(t, "b"), "2");

  toml_array* a = add_arr(t, "arr");
  for (const char* v : {"1", "2", "3", "4"})
    add_val(a, v);
  // The earlier failure is spent, which let add_arr and add_val succeed; it is armed again for the
  // element vector.
  rec.fail_nth(1);
  toml_arritem* items = a->item;
  EXPECT_EQ(expand_arritem(a->item, a->nelem), nullptr);
  EXPECT_EQ(a->item, items);
  EXPECT_STREQ(toml_raw_at(a, 0), "1");
  toml_free(t);
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
}

// As fresh blocks are filled with 0xA5, zeros here can come only from expand_arritem itself.
TEST(ListGrowth, ElementRecordIsZeroed) {
  alloc_recorder rec; // fills fresh blocks with 0xA5
  toml_arritem* v = expand_arritem(nullptr, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0].sort(), 0);
  EXPECT_EQ(v[0].line(), 0);
  EXPECT_EQ(v[0].offset(), 0);
  EXPECT_EQ(v[0].val(), nullptr);
  EXPECT_EQ(v[0].arr(), nullptr);
  EXPECT_EQ(v[0].tab(), nullptr);
  ppfree(v);
}

// Each test gets a root with one pair, one array and one subtable. The array holds a value at 0
// and a table at 1.
class LookupTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = new_record<toml_table>();
    // Inserted in the order subtable, array, pair.
    add_tab(root, "sub");
    arr = add_arr(root, "arr");
    add_val(arr, "1");
    arr->item = expand_arritem(arr->item, arr->nelem);
    // The kind stays 'v' as add_val left it, although this element is a table; the array type test
    // relies on that.
    arr->item[arr->nelem++].set_tab(new_record<toml_table>());
    add_kval(root, "a b", "'v'");
  }
  // Freeing the root releases arr too, so arr is never freed by itself.
  void TearDown() override { toml_free(root); }
  toml_table* root = nullptr;
  toml_array* arr = nullptr;
};

// One index runs through the three lists in turn: with one pair, index 1 is the first array and
// index 2 the first table.
TEST_F(LookupTest, EnumeratesPairsThenArraysThenTables) {
  EXPECT_STREQ(toml_key_in(root, 0), "a b");
  EXPECT_STREQ(toml_key_in(root, 1), "arr");
  EXPECT_STREQ(toml_key_in(root, 2), "sub");
  EXPECT_EQ(toml_key_in(root, 3), nullptr);
  EXPECT_EQ(toml_key_in(root, -1), nullptr);
}

TEST_F(LookupTest, EachLookupSearchesOnlyItsList) {
  EXPECT_STREQ(toml_raw_in(root, "a b"), "'v'");
  EXPECT_EQ(toml_raw_in(root, "arr"), nullptr);
  EXPECT_EQ(toml_raw_in(root, "sub"), nullptr);
  EXPECT_EQ(toml_array_in(root, "arr"), arr);
  EXPECT_EQ(toml_array_in(root, "sub"), nullptr);
  EXPECT_NE(toml_table_in(root, "sub"), nullptr);
  EXPECT_EQ(toml_table_in(root, "a b"), nullptr);
  for (const char* k : {"a b", "arr", "sub"})
    EXPECT_EQ(toml_key_exists(root, k), 1) << k;
  // Keys are compared with case.
  EXPECT_EQ(toml_key_exists(root, "A B"), 0);
  EXPECT_EQ(toml_table_nkval(root), 1);
  EXPECT_EQ(toml_table_narr(root), 1);
  EXPECT_EQ(toml_table_ntab(root), 1);
}

TEST_F(LookupTest, IndexAccessHonoursRangeAndSort) {
  EXPECT_STREQ(toml_raw_at(arr, 0), "1");
  EXPECT_EQ(toml_raw_at(arr, 1), nullptr); // a table
  EXPECT_NE(toml_table_at(arr, 1), nullptr);
  EXPECT_EQ(toml_table_at(arr, 0), nullptr);
  EXPECT_EQ(toml_array_at(arr, 0), nullptr);
  // These are the nearest indexes outside the two elements, one on each side.
  for (int i : {-1, 2}) {
    EXPECT_EQ(toml_raw_at(arr, i), nullptr);
    EXPECT_EQ(toml_array_at(arr, i), nullptr);
    EXPECT_EQ(toml_table_at(arr, i), nullptr);
  }
  EXPECT_EQ(toml_array_nelem(arr), 2);
}

TEST_F(LookupTest, ArrayTypeOnlyForNonEmptyArraysOfValues) {
  EXPECT_EQ(toml_array_kind(arr), 'v');
  EXPECT_EQ(toml_array_type(arr), 'i');
  // A kind other than 'v' hides the type even though the type field still says 'i'.
  arr->kind = 'm';
  EXPECT_EQ(toml_array_type(arr), 0);
  arr->kind = 'v';
  toml_array empty{};
  empty.type = 'i';
  EXPECT_EQ(toml_array_kind(&empty), 0);
  EXPECT_EQ(toml_array_type(&empty), 0);
  EXPECT_EQ(toml_array_nelem(&empty), 0);
}

// Only nodes reached by name have a key; the root and a table inside an array give null, as does a
// null node.
TEST_F(LookupTest, NodeKeys) {
  EXPECT_EQ(toml_table_key(nullptr), nullptr);
  EXPECT_EQ(toml_array_key(nullptr), nullptr);
  EXPECT_EQ(toml_table_key(root), nullptr);
  EXPECT_STREQ(toml_array_key(arr), "arr");
  EXPECT_STREQ(toml_table_key(toml_table_in(root, "sub")), "sub");
  EXPECT_EQ(toml_table_key(toml_table_at(arr, 1)), nullptr);
}

// The table never went through own_body or a builder, so every lookup has to cope with one that
// holds nothing.
TEST(Lookup, EmptyTable) {
  toml_table t{};
  EXPECT_EQ(toml_key_in(&t, 0), nullptr);
  EXPECT_EQ(toml_raw_in(&t, "a"), nullptr);
  EXPECT_EQ(toml_array_in(&t, "a"), nullptr);
  EXPECT_EQ(toml_table_in(&t, "a"), nullptr);
  EXPECT_EQ(toml_key_exists(&t, "a"), 0);
}
