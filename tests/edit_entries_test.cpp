// Removals of whole entries and edits of array elements: each case compares
// the whole new text byte for byte, in a chunked tree and in a per-block
// tree parsed to be editable, and the new text must parse to a tree that
// shows the edit.
#include "alloc_hooks.h"
#include "edit_entries.h"
#include "parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace toml::internal;

namespace {

enum class op { remove_entry, remove_element, insert_element, set_element };

struct entry_case {
  const char* doc;
  op what;
  const char* table; // path of the table: "" for the root, "a.b", "p[1]"
  const char* key;   // the entry, or the array whose elements are edited
  int sub;           // the array in element sub of key's array; -1: key's own
  int index;
  const char* value;
  const char* expect; // the whole new text, or the message
  bool fails;
};

// The table at path: segments separated by '.', an element by [N].
const toml_table* table_at(const toml_table* root, const std::string& path) {
  const toml_table* t = root;
  size_t i = 0;
  while (t && i < path.size()) {
    size_t end = path.find_first_of(".[", i);
    std::string key =
        path.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? path.size() : end;
    if (i < path.size() && path[i] == '[') {
      size_t close = path.find(']', i);
      t = toml_table_at(toml_array_in(t, key.c_str()),
                        std::atoi(path.substr(i + 1, close - i - 1).c_str()));
      i = close + 1;
    } else {
      t = toml_table_in(t, key.c_str());
    }
    if (i < path.size() && path[i] == '.') i++;
  }
  return t;
}

const toml_array* array_of(const toml_table* tab, const entry_case& c) {
  const toml_array* arr = toml_array_in(tab, c.key);
  return c.sub < 0 ? arr : toml_array_at(arr, c.sub);
}

char* run(const entry_case& c, const toml_table* root, size_t* len, toml_error* err) {
  *len = 0;
  editor ed(root, err);
  const toml_table* tab = table_at(root, c.table);
  if (!ed.start(tab)) return nullptr;
  const toml_array* arr = array_of(tab, c);
  bool ok = false;
  switch (c.what) {
  case op::remove_entry: ok = remove_entry(ed, c.key); break;
  case op::remove_element: ok = remove_element(ed, arr, c.index); break;
  case op::insert_element: ok = insert_element(ed, arr, c.index, c.value); break;
  case op::set_element: ok = set_element(ed, arr, c.index, c.value); break;
  }
  return ok ? ed.finish(len) : nullptr;
}

// The raw text of element i of arr, or its kind for one that is not a
// scalar.
std::string element_text(const toml_array* arr, int i) {
  const char* raw = toml_raw_at(arr, i);
  return raw ? raw : "kind " + std::to_string(toml_kind_at(arr, i));
}

// The new tree shows the edit: the key gone, or the array's elements those
// of the old one with the one element removed, inserted or replaced.
void check_tree(const entry_case& c, const toml_table* old_root, const char* text) {
  toml_error e;
  toml_table* root = toml_parse_ex(text, std::strlen(text), nullptr, &e);
  ASSERT_NE(root, nullptr) << e.message << "\n" << text;
  const toml_table* tab = table_at(root, c.table);
  if (c.what == op::remove_entry) {
    // A table made by dotted keys goes with its last line.
    if (tab) {
      EXPECT_FALSE(toml_key_exists(tab, c.key));
    }
    toml_free(root);
    return;
  }
  const toml_array* old = array_of(table_at(old_root, c.table), c);
  const toml_array* now = tab ? array_of(tab, c) : nullptr;
  int n = toml_array_nelem(old);
  int expect_n = c.what == op::remove_element   ? n - 1
                 : c.what == op::insert_element ? n + 1
                                                : n;
  // The last element of an array of tables takes the array with it.
  EXPECT_EQ(toml_array_nelem(now), expect_n);
  for (int i = 0; now && i < toml_array_nelem(now); i++) {
    SCOPED_TRACE("element " + std::to_string(i));
    int from = i;
    if (c.what == op::remove_element && i >= c.index) from = i + 1;
    if (c.what == op::insert_element && i > c.index) from = i - 1;
    bool edited = i == c.index && c.what != op::remove_element;
    if (!edited) {
      EXPECT_EQ(element_text(now, i), element_text(old, from));
    } else if (toml_raw_at(now, i)) {
      EXPECT_EQ(toml_raw_at(now, i), std::string(c.value));
    }
  }
  toml_free(root);
}

constexpr op remove = op::remove_entry;
constexpr op drop = op::remove_element;
constexpr op insert = op::insert_element;
constexpr op set = op::set_element;

const entry_case cases[] = {
    // A key/value line goes with the comment lines right above it.
    {"# top\n\n# about a\n# more\na = 1 # one\nb = 2\n", remove, "", "a", -1, 0, nullptr,
     "# top\n\nb = 2\n", false},
    {"[t]\nx = 1\n# list\nl = [\n  1,\n  2,\n] # end\ny = { z = 2 }\n", remove, "t", "l",
     -1, 0, nullptr, "[t]\nx = 1\ny = { z = 2 }\n", false},
    {"[t]\nx = 1\ny = { z = [\n  2,\n] }\n", remove, "t", "y", -1, 0, nullptr,
     "[t]\nx = 1\n", false},
    {"s = '''\n# in the string'''\nx = 1\n", remove, "", "x", -1, 0, nullptr,
     "s = '''\n# in the string'''\n", false},
    {"a = 1\r\n# c\r\nb = 2\r\n", remove, "", "b", -1, 0, nullptr, "a = 1\r\n", false},
    {"\xEF\xBB\xBF# c\na = 1\nb = 2\n", remove, "", "a", -1, 0, nullptr,
     "\xEF\xBB\xBF"
     "b = 2\n",
     false},
    // Entries of inline tables; a table made by dotted keys in one goes
    // whole, its entries apart or together.
    {"t = { x = 1, y = 2, z = 3 }\n", remove, "t", "y", -1, 0, nullptr,
     "t = { x = 1, z = 3 }\n", false},
    {"t = { b.c = 1, a = 2, b.d = [3] }\n", remove, "t", "b", -1, 0, nullptr,
     "t = { a = 2 }\n", false},
    {"t = { a = 1, b.c = 1, b.d = 3 }\n", remove, "t", "b", -1, 0, nullptr,
     "t = { a = 1 }\n", false},
    {"t = {\n  b.c = 1,\n  a = 2,\n  b.d = 3,\n}\n", remove, "t", "b", -1, 0, nullptr,
     "t = {\n  a = 2,\n}\n", false},
    {"x = [{ a = 1, b = { c = 2 } }]\n", remove, "x[0]", "b", -1, 0, nullptr,
     "x = [{ a = 1 }]\n", false},
    // A table with a header: its sections and those of the tables under
    // it, wherever they are, their comment lines above included.
    {"# about a\n[a]\nx = 1\n\n[b]\ny = 2\n\n# about a.c\n[a.c]\nz = 3\n\n[[a.d]]\nw = "
     "4\n"
     "# about e\n[e]\n",
     remove, "", "a", -1, 0, nullptr, "[b]\ny = 2\n\n# about e\n[e]\n", false},
    {"[a.b]\nx = 1\n\n[a] # own\ny = 2\n\n[c]\n", remove, "", "a", -1, 0, nullptr,
     "[c]\n", false},
    {"[a]\nb.c = 1\nk = 0\n[a.b.d]\nx = 1\n[e]\n", remove, "a", "b", -1, 0, nullptr,
     "[a]\nk = 0\n[e]\n", false},
    {"[a.b]\nx = 1\n[c]\nk = 1\n[a.d]\n", remove, "", "a", -1, 0, nullptr, "[c]\nk = 1\n",
     false},
    {"a = 1\r\n# c\r\n[t]\r\nx = 1\r\n\r\n[u]\r\n", remove, "", "t", -1, 0, nullptr,
     "a = 1\r\n[u]\r\n", false},
    {"\xEF\xBB\xBF# c\n[t]\n[u]\n", remove, "", "t", -1, 0, nullptr, "\xEF\xBB\xBF[u]\n",
     false},
    // Tables made by dotted keys: all their lines.
    {"a.b = 1\nc = 0\n# about a.d\na.d.e = 2\n", remove, "", "a", -1, 0, nullptr,
     "c = 0\n", false},
    {"a.b = 1\n[a.c]\nx = 1\n[d]\n", remove, "", "a", -1, 0, nullptr, "[d]\n", false},
    {"[a.b.c]\nx = 1\n[a]\nb.d = 2\ny = 0\n", remove, "a", "b", -1, 0, nullptr,
     "[a]\ny = 0\n", false},
    // Arrays of tables: every element with its subtables.
    {"[[bin]]\nname = \"a\"\n[bin.x]\nq = 1\n\n[lib]\n\n# second\n[[bin]]\nname = "
     "\"b\"\n",
     remove, "", "bin", -1, 0, nullptr, "[lib]\n\n", false},
    {"[[p]]\nx = 1\n[p.q]\ny = 2\n[[p]]\nx = 2\n", remove, "p[0]", "q", -1, 0, nullptr,
     "[[p]]\nx = 1\n[[p]]\nx = 2\n", false},
    {"a = 1\n", remove, "", "b", -1, 0, nullptr, "no key 'b'", true},

    // Elements removed with one comma each.
    {"a = [1, 2, 3] # c\n", drop, "", "a", -1, 0, nullptr, "a = [2, 3] # c\n", false},
    {"a = [1, 2, 3] # c\n", drop, "", "a", -1, 1, nullptr, "a = [1, 3] # c\n", false},
    {"a = [1, 2, 3] # c\n", drop, "", "a", -1, 2, nullptr, "a = [1, 2] # c\n", false},
    {"a = [ 1 ]\n", drop, "", "a", -1, 0, nullptr, "a = []\n", false},
    {"a = [1, 2,]\n", drop, "", "a", -1, 1, nullptr, "a = [1,]\n", false},
    {"a = [\n  1, # one\n  # about two\n  2, # two\n  3, # three\n]\n", drop, "", "a", -1,
     1, nullptr, "a = [\n  1, # one\n  3, # three\n]\n", false},
    {"a = [\n  1, # one\n  2, # two\n  3, # three\n]\n", drop, "", "a", -1, 2, nullptr,
     "a = [\n  1, # one\n  2, # two\n]\n", false},
    {"a = [\n  1,\n  2 # two\n]\n", drop, "", "a", -1, 1, nullptr, "a = [\n  1\n]\n",
     false},
    {"a = [\n  1,\n  2]\n", drop, "", "a", -1, 1, nullptr, "a = [\n  1\n]\n", false},
    {"a = [\n  1, 2,\n  3,\n]\n", drop, "", "a", -1, 1, nullptr, "a = [\n  1,\n  3,\n]\n",
     false},
    {"a = [\n  1,\n]\n", drop, "", "a", -1, 0, nullptr, "a = [\n]\n", false},
    {"a = [[1, 2], [3]]\n", drop, "", "a", 0, 0, nullptr, "a = [[2], [3]]\n", false},
    {"a = [[1, 2], [3]]\n", drop, "", "a", -1, 1, nullptr, "a = [[1, 2]]\n", false},
    {"a = [\r\n  1,\r\n  2,\r\n]\r\n", drop, "", "a", -1, 0, nullptr,
     "a = [\r\n  2,\r\n]\r\n", false},
    {"\xEF\xBB\xBF"
     "a = [1, 2]\n",
     drop, "", "a", -1, 0, nullptr,
     "\xEF\xBB\xBF"
     "a = [2]\n",
     false},
    // An element of an array of tables: its section and its subtables'.
    {"# first\n[[p]]\nx = 1\n[p.s]\ny = 1\n\n[[p]]\nx = 2\n", drop, "", "p", -1, 0,
     nullptr, "[[p]]\nx = 2\n", false},
    {"[[p]]\nx = 1\n[q]\n[[p]]\nx = 2\n[[p.r]]\n[z]\n", drop, "", "p", -1, 1, nullptr,
     "[[p]]\nx = 1\n[q]\n[z]\n", false},
    {"[[p]]\nx = 1\n[q]\n", drop, "", "p", -1, 0, nullptr, "[q]\n", false},
    {"a = [1, 2]\n", drop, "", "a", -1, 5, nullptr, "no element 5", true},
    {"a = [1, 2]\n", drop, "", "a", -1, -1, nullptr, "no element -1", true},

    // Elements inserted as their neighbours are written.
    {"a = [1, 2]\n", insert, "", "a", -1, 2, "3", "a = [1, 2, 3]\n", false},
    {"a = [1, 2]\n", insert, "", "a", -1, 0, "3", "a = [3, 1, 2]\n", false},
    {"a = [1, 2]\n", insert, "", "a", -1, 1, "{ x = 1 }", "a = [1, { x = 1 }, 2]\n",
     false},
    {"a = [1, 2,]\n", insert, "", "a", -1, 2, "3", "a = [1, 2, 3,]\n", false},
    {"a = []\n", insert, "", "a", -1, 0, "3", "a = [3]\n", false},
    {"a = [\n]\n", insert, "", "a", -1, 0, "3", "a = [\n  3\n]\n", false},
    {"a = [\n  1,\n  2,\n]\n", insert, "", "a", -1, 2, "3",
     "a = [\n  1,\n  2,\n  3,\n]\n", false},
    {"a = [\n  1,\n  # two\n  2,\n]\n", insert, "", "a", -1, 1, "9",
     "a = [\n  1,\n  9,\n  # two\n  2,\n]\n", false},
    {"a = [\n  1,\n  2 # two\n]\n", insert, "", "a", -1, 2, "3",
     "a = [\n  1,\n  2, # two\n  3\n]\n", false},
    {"a = [\n  1,\n  2]\n", insert, "", "a", -1, 2, "3", "a = [\n  1,\n  2,\n  3]\n",
     false},
    {"a = [\n  1, 2,\n]\n", insert, "", "a", -1, 2, "3", "a = [\n  1, 2, 3,\n]\n", false},
    {"a = [[1], []]\n", insert, "", "a", 1, 0, "2", "a = [[1], [2]]\n", false},
    {"a = [\r\n  1,\r\n]\r\n", insert, "", "a", -1, 1, "3",
     "a = [\r\n  1,\r\n  3,\r\n]\r\n", false},
    {"a = [\r\n  1\r\n]\r\n", insert, "", "a", -1, 1, "3",
     "a = [\r\n  1,\r\n  3\r\n]\r\n", false},
    {"\xEF\xBB\xBF"
     "a = [1]\n",
     insert, "", "a", -1, 1, "'x'",
     "\xEF\xBB\xBF"
     "a = [1, 'x']\n",
     false},
    {"t = { a = [1] }\n", insert, "t", "a", -1, 1, "2", "t = { a = [1, 2] }\n", false},
    {"[[p]]\n", insert, "", "p", -1, 0, "1", "not an array of values", true},
    {"a = [1, 2]\n", insert, "", "a", -1, 3, "3", "no element 3", true},

    // Element values replaced: spacing and comments stay.
    {"a = [1, 2, 3] # c\n", set, "", "a", -1, 1, "'two'", "a = [1, 'two', 3] # c\n",
     false},
    {"a = [\n  1, # one\n  2,\n]\n", set, "", "a", -1, 0, "{ x = 1 }",
     "a = [\n  { x = 1 }, # one\n  2,\n]\n", false},
    {"a = [[1, 2]]\r\n", set, "", "a", 0, 1, "5", "a = [[1, 5]]\r\n", false},
    {"[[p]]\n", set, "", "p", -1, 0, "1", "not an array of values", true},
    {"a = [1, 2, 3]\n", set, "", "a", -1, 3, "0", "no element 3", true},
};

} // namespace

TEST(EditEntries, EachEditKeepsEveryByteItDoesNotTouch) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const entry_case& c : cases) {
      SCOPED_TRACE(std::string(c.doc) + " / " + c.key + " " + std::to_string(c.index) +
                   (mode == tree_mode::blocks ? " (blocks)" : ""));
      toml_options opts{};
      opts.editable = 1;
      toml_error e;
      toml_table* root =
          parse_buffer(c.doc, std::strlen(c.doc), &opts, &e, max_document_size, mode);
      ASSERT_NE(root, nullptr) << e.message;
      size_t len = 99;
      char* text = run(c, root, &len, &e);
      if (c.fails) {
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
        EXPECT_STREQ(e.message, c.expect);
        // A message that names the key names it in err->key too.
        bool named = std::strstr(c.expect, (std::string("'") + c.key + "'").c_str());
        EXPECT_STREQ(e.key, named ? c.key : "");
      } else {
        ASSERT_NE(text, nullptr) << e.message;
        EXPECT_EQ(e.code, TOML_OK);
        EXPECT_EQ(std::string(text, len), c.expect);
        check_tree(c, root, text);
      }
      std::free(text);
      toml_free(root);
    }
  }
}

// A value is inserted or set only where the parser reads as deep as it
// goes; an array of another table is refused.
TEST(EditEntries, ADeepValueAndAForeignArrayAreRefused) {
  const char* doc = "a = [1]\n[t]\nb = [2]\n";
  toml_table* root = toml_parse(doc, nullptr, 0);
  ASSERT_NE(root, nullptr);
  const toml_array* a = toml_array_in(root, "a");
  const toml_array* b = toml_array_in(toml_table_in(root, "t"), "b");
  std::string fits = std::string(63, '[') + std::string(63, ']');
  std::string deep = "[" + fits + "]";
  struct row {
    const toml_array* arr;
    bool insert;
    std::string value;
    const char* message; // nullptr: taken
  } rows[] = {
      {a, true, fits, nullptr},
      {a, true, deep, "nesting too deep; max allowed is 64."},
      {a, false, deep, "nesting too deep; max allowed is 64."},
      {b, true, "1", "not an array of this table"},
      {b, false, "1", "not an array of this table"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.value);
    toml_error e;
    editor ed(root, &e);
    ASSERT_TRUE(ed.start(root));
    bool ok = r.insert ? insert_element(ed, r.arr, 1, r.value)
                       : set_element(ed, r.arr, 0, r.value);
    size_t len = 0;
    char* text = ok ? ed.finish(&len) : nullptr;
    if (r.message) {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(e.message, r.message);
    } else {
      ASSERT_NE(text, nullptr) << e.message;
      EXPECT_EQ(std::string(text, len), "a = [1, " + fits + "]\n[t]\nb = [2]\n");
      toml_table* again = toml_parse(text, nullptr, 0);
      EXPECT_NE(again, nullptr);
      toml_free(again);
    }
    std::free(text);
  }
  toml_free(root);
}

// Every allocation of an edit can fail: the call reports it and leaves
// nothing behind.
TEST(EditEntriesAllocationSweep, EveryFailedAllocationIsReportedAndLeavesNothing) {
  using test_support::alloc_recorder;
  for (const entry_case& c : cases) {
    if (c.fails) continue;
    SCOPED_TRACE(std::string(c.doc) + " / " + c.key + " " + std::to_string(c.index));
    toml_table* root = toml_parse(c.doc, nullptr, 0);
    ASSERT_NE(root, nullptr);
    for (bool persistent : {false, true}) {
      for (long n = 1;; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        toml_error err;
        size_t len = 0;
        char* text;
        {
          alloc_recorder rec;
          rec.fail_nth(n, persistent);
          text = run(c, root, &len, &err);
          if (text) {
            EXPECT_EQ(rec.failures(), 0);
            EXPECT_EQ(std::string(text, len), c.expect);
            alloc_recorder::hook_free(text);
          } else {
            EXPECT_GE(rec.failures(), 1);
            EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
            EXPECT_STREQ(err.message, "out of memory");
          }
          EXPECT_EQ(rec.live_blocks(), 0u);
          EXPECT_EQ(rec.bad_releases(), 0);
        }
        if (text || ::testing::Test::HasFailure()) break;
      }
    }
    toml_free(root);
  }
}
