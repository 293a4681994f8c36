// Lookups, enumeration, kinds, lines and accessors given a null table, array
// or key: each answers "nothing", so chains of lookups need no checks.
#include "alloc_hooks.h"
#include "internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using test_support::alloc_recorder;

namespace {

// A parsed document, released with the holder.
class parsed {
public:
  explicit parsed(const std::string& text) {
    char err[200];
    root_ = toml_parse(text.c_str(), err, sizeof err);
    EXPECT_NE(root_, nullptr) << err;
  }
  ~parsed() { toml_free(root_); }
  parsed(const parsed&) = delete;
  parsed& operator=(const parsed&) = delete;
  const toml_table* root() const { return root_; }

private:
  toml_table* root_ = nullptr;
};

// Whether a result is the "nothing" of its type.
bool nothing(const void* p) {
  return p == nullptr;
}
bool nothing(int n) {
  return n == 0;
}
bool nothing(char c) {
  return c == 0;
}
bool nothing(toml_kind k) {
  return k == TOML_ABSENT;
}
bool nothing(toml_value v) {
  return v.ok == 0 && v.u.s == nullptr;
}
bool nothing(const toml_entry& e) {
  return !e.key && !e.group && !e.line && !e.raw && !e.arr && !e.tab && !e.node;
}

// Pairs, arrays and subtables of every key used below, and, from 64
// entries on, a table that answers from its key index.
const char* const kSmall = "a = 1\nb = [1, 2]\n[c]\nd = 'x'\n";

std::string big_document() {
  std::string doc;
  for (int i = 0; i < 100; i++)
    doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return doc + "a = 1\nb = [1]\nc = {d = 'x'}\n";
}

const char* const kSentinel = "untouched";

} // namespace

TEST(NullArguments, EveryQueryAnswersNothing) {
  parsed small(kSmall), big(big_document());
  const toml_table* s = small.root();
  const toml_table* b = big.root();
  ASSERT_TRUE(s && b);
  ASSERT_NE(b->index(), nullptr);
  ASSERT_EQ(s->index(), nullptr);
  const toml_table* tab = nullptr;
  const toml_array* arr = nullptr;
  const char* key = kSentinel;

  struct row {
    const char* call;
    std::function<bool()> answers_nothing;
  };
#define ROW(call)                                                                        \
  {                                                                                      \
#call, [&] { return nothing(call); }                                                 \
  }
  // The key out-parameter is set to NULL too.
#define ROW_KEY(call)                                                                    \
  {                                                                                      \
#call, [&] { return key = kSentinel, nothing(call) && !key; }                        \
  }
  const std::vector<row> rows = {
      // Lookup and enumeration, a null node.
      ROW(toml_key_in(tab, 0)),
      ROW(toml_key_in(tab, -1)),
      ROW(toml_key_exists(tab, "a")),
      ROW(toml_raw_in(tab, "a")),
      ROW(toml_array_in(tab, "b")),
      ROW(toml_table_in(tab, "c")),
      ROW(toml_entry_in(tab, "a")),
      ROW(toml_raw_at(arr, 0)),
      ROW(toml_array_at(arr, 0)),
      ROW(toml_table_at(arr, 0)),
      ROW(toml_array_kind(arr)),
      ROW(toml_array_type(arr)),
      ROW(toml_array_nelem(arr)),
      ROW(toml_array_key(arr)),
      ROW(toml_table_nkval(tab)),
      ROW(toml_table_narr(tab)),
      ROW(toml_table_ntab(tab)),
      ROW(toml_table_key(tab)),
      // Entries, kinds and lines, a null node.
      ROW_KEY(toml_table_kval_at(tab, 0, &key)),
      ROW_KEY(toml_table_arr_at(tab, 0, &key)),
      ROW_KEY(toml_table_tab_at(tab, 0, &key)),
      ROW(toml_table_kval_at(tab, 0, nullptr)),
      ROW(toml_kind_in(tab, "a")),
      ROW(toml_kind_at(arr, 0)),
      ROW(toml_raw_kind(nullptr)),
      ROW(toml_line_in(tab, "a")),
      ROW(toml_line_at(arr, 0)),
      ROW(toml_table_kval_line(tab, 0)),
      ROW(toml_table_line(tab)),
      ROW(toml_array_line(arr)),
      // Typed accessors, a null node.
      ROW(toml_string_at(arr, 0)),
      ROW(toml_bool_at(arr, 0)),
      ROW(toml_int_at(arr, 0)),
      ROW(toml_double_at(arr, 0)),
      ROW(toml_timestamp_at(arr, 0)),
      ROW(toml_string_in(tab, "d")),
      ROW(toml_bool_in(tab, "a")),
      ROW(toml_int_in(tab, "a")),
      ROW(toml_double_in(tab, "a")),
      ROW(toml_timestamp_in(tab, "a")),
      // A null key, on a scanned table and on an indexed one.
      ROW(toml_key_exists(s, nullptr)),
      ROW(toml_key_exists(b, nullptr)),
      ROW(toml_raw_in(s, nullptr)),
      ROW(toml_raw_in(b, nullptr)),
      ROW(toml_array_in(s, nullptr)),
      ROW(toml_array_in(b, nullptr)),
      ROW(toml_table_in(s, nullptr)),
      ROW(toml_table_in(b, nullptr)),
      ROW(toml_entry_in(s, nullptr)),
      ROW(toml_entry_in(b, nullptr)),
      ROW(toml_kind_in(s, nullptr)),
      ROW(toml_kind_in(b, nullptr)),
      ROW(toml_line_in(s, nullptr)),
      ROW(toml_line_in(b, nullptr)),
      ROW(toml_string_in(s, nullptr)),
      ROW(toml_string_in(b, nullptr)),
      ROW(toml_bool_in(s, nullptr)),
      ROW(toml_int_in(b, nullptr)),
      ROW(toml_double_in(s, nullptr)),
      ROW(toml_timestamp_in(b, nullptr)),
  };
#undef ROW
#undef ROW_KEY
  alloc_recorder rec;
  for (const row& r : rows) {
    SCOPED_TRACE(r.call);
    EXPECT_TRUE(r.answers_nothing());
  }
  EXPECT_EQ(rec.allocations(), 0);
}

// A missing link anywhere in a chain makes the whole chain answer nothing,
// while the same chain with every link present answers.
TEST(NullArguments, ChainsThroughMissingEntriesNeedNoChecks) {
  parsed doc("[server]\nhost = 'h'\nports = [80, 443]\n[[srv]]\nname = 'a'\n");
  const toml_table* t = doc.root();
  ASSERT_NE(t, nullptr);
  struct row {
    const char* chain;
    toml_value got;
  } rows[] = {
      {"missing table", toml_int_in(toml_table_in(t, "missing"), "port")},
      {"two missing tables",
       toml_string_in(toml_table_in(toml_table_in(t, "a"), "b"), "host")},
      {"pair taken as a table", toml_string_in(toml_table_in(t, "server.host"), "host")},
      {"missing array", toml_int_at(toml_array_in(toml_table_in(t, "server"), "p"), 0)},
      {"array under a missing table",
       toml_int_at(toml_array_in(toml_table_in(t, "missing"), "ports"), 0)},
      {"element past the end",
       toml_string_in(toml_table_at(toml_array_in(t, "srv"), 1), "name")},
      {"array of values taken as tables",
       toml_int_in(toml_table_at(toml_array_in(toml_table_in(t, "server"), "ports"), 0),
                   "x")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.chain);
    EXPECT_EQ(r.got.ok, 0);
  }
  EXPECT_EQ(toml_array_nelem(toml_array_in(toml_table_in(t, "missing"), "ports")), 0);
  EXPECT_EQ(toml_key_in(toml_table_at(toml_array_in(t, "nope"), 0), 0), nullptr);

  toml_value port = toml_int_at(toml_array_in(toml_table_in(t, "server"), "ports"), 1);
  EXPECT_EQ(port.ok, 1);
  EXPECT_EQ(port.u.i, 443);
  toml_value name = toml_string_in(toml_table_at(toml_array_in(t, "srv"), 0), "name");
  ASSERT_EQ(name.ok, 1);
  EXPECT_STREQ(name.u.s, "a");
  std::free(name.u.s);
}

// toml_entry_in finds once what each lookup by key finds, in a scanned
// table and in an indexed one, for every key there and for keys that are
// not: empty, a prefix, longer, another case, a key of a subtable.
TEST(EntryIn, GivesWhatEachLookupOfItsKeyGives) {
  parsed small(kSmall), big(big_document());
  struct doc {
    const char* name;
    const toml_table* root;
  } docs[] = {{"scanned", small.root()}, {"indexed", big.root()}};
  const char* const absent[] = {"", "k", "k1000", "A", "a ", "aa", "k99x", "d", "x"};
  for (const doc& d : docs) {
    SCOPED_TRACE(d.name);
    ASSERT_NE(d.root, nullptr);
    std::vector<std::string> keys(std::begin(absent), std::end(absent));
    for (int i = 0; toml_key_in(d.root, i); i++)
      keys.push_back(toml_key_in(d.root, i));
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      const char* k = key.c_str();
      const toml_entry e = toml_entry_in(d.root, k);
      const char* raw = toml_raw_in(d.root, k);
      const toml_array* arr = toml_array_in(d.root, k);
      const toml_table* tab = toml_table_in(d.root, k);
      EXPECT_EQ(e.raw, raw);
      EXPECT_EQ(e.arr, arr);
      EXPECT_EQ(e.tab, tab);
      EXPECT_EQ(e.group, raw ? 'v' : arr ? 'a' : tab ? 't' : 0);
      EXPECT_EQ(e.group != 0, toml_key_exists(d.root, k) == 1);
      EXPECT_EQ(e.line, toml_line_in(d.root, k));
      if (e.group) {
        ASSERT_NE(e.key, nullptr);
        EXPECT_STREQ(e.key, k);
        EXPECT_NE(e.key, k); // the tree's own copy
        EXPECT_NE(e.node, nullptr);
      } else {
        EXPECT_TRUE(nothing(e));
      }
      const toml_position want = toml_position_in(d.root, k);
      const toml_position got = toml_entry_position(&e);
      EXPECT_EQ(got.line, want.line);
      EXPECT_EQ(got.column, want.column);
      EXPECT_EQ(got.offset, want.offset);
      EXPECT_EQ(got.key_offset, want.key_offset);
      EXPECT_EQ(got.key_length, want.key_length);
      EXPECT_EQ(got.value_offset, want.value_offset);
      EXPECT_EQ(got.value_length, want.value_length);
    }
  }
}
