// Building a tree and changing it: each change read back through the
// lookups and the writer, in a chunked tree and a per-block one, with big
// tables whose key index must follow every change, and every allocation of
// a change failing in turn.
#include "alloc_hooks.h"
#include "internal.h"
#include "toml_tree.hpp"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace toml::internal;
using test_support::alloc_recorder;
using test_support::dump_tree;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t block_gap = 16;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t block_gap = 16;
#else
constexpr size_t block_gap = 0;
#endif
#else
constexpr size_t block_gap = 0;
#endif

std::string written(const toml_table* root) {
  size_t len = 0;
  toml_error e;
  char* text = toml_write(root, &len, &e);
  if (!text) return std::string("<") + e.message + ">";
  std::string s(text, len);
  ppfree(text); // the release hook in force, as toml.h asks
  return s;
}

toml_table* parse_in(const char* doc, tree_mode mode,
                     const tree_settings* sizes = nullptr) {
  char err[200];
  toml_table* t = parse_document(doc, err, sizeof err, max_document_size, mode, sizes);
  EXPECT_NE(t, nullptr) << err;
  return t;
}

const char* mode_name(tree_mode mode) {
  return mode == tree_mode::chunks ? "chunks" : "blocks";
}

// The text of root, which must read back under strict mode to a tree that
// writes the same text.
std::string written_and_read_back(const toml_table* root) {
  std::string text = written(root);
  toml_options opts{};
  opts.strict = 1;
  toml_error e;
  toml_table* again = toml_parse_ex(text.data(), text.size(), &opts, &e);
  EXPECT_NE(again, nullptr) << e.message << " in\n" << text;
  if (again) {
    EXPECT_EQ(written(again), text);
    toml_free(again);
  }
  return text;
}

} // namespace

TEST(Build, ANewDocumentTakesEveryKindOfValueAndWritesItAsToml) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    SCOPED_TRACE(mode == tree_mode::chunks ? "chunks" : "blocks");
    toml_table* root = mode == tree_mode::chunks ? toml_new() : parse_in("", mode);
    ASSERT_NE(root, nullptr);
    toml_error e;
    toml_timestamp ts{};
    int year = 1979, month = 5, day = 27;
    ts.year = &year;
    ts.month = &month;
    ts.day = &day;
    EXPECT_EQ(toml_set_string(root, root, "title", "Tom \"P\"\n", 8, &e), 0) << e.message;
    EXPECT_EQ(toml_set_int(root, root, "port", -8080, &e), 0);
    EXPECT_EQ(toml_set_double(root, root, "ratio", 0.1, &e), 0);
    EXPECT_EQ(toml_set_bool(root, root, "on", 1, &e), 0);
    EXPECT_EQ(toml_set_timestamp(root, root, "born", &ts, &e), 0) << e.message;
    EXPECT_EQ(toml_set_raw(root, root, "mode", "0o755", &e), 0) << e.message;
    toml_table* server = toml_add_table(root, root, "the server", &e);
    ASSERT_NE(server, nullptr) << e.message;
    EXPECT_EQ(toml_set_string(root, server, "host", "::1", 3, &e), 0);
    EXPECT_EQ(toml_set_int(root, root, "port", 80, &e), 0); // replaced
    EXPECT_EQ(written(root),
              "title = \"Tom \\\"P\\\"\\n\"\nport = 80\nratio = 0.1\non = true\n"
              "born = 1979-05-27\nmode = 0o755\n\n[\"the server\"]\n"
              "host = \"::1\"\n");
    EXPECT_STREQ(toml_raw_in(root, "port"), "80");
    EXPECT_EQ(toml_line_in(root, "port"), 0);
    EXPECT_EQ(toml_position_in(root, "port").offset, -1);
    EXPECT_EQ(toml_table_position(server).offset, -1);
    toml_free(root);
  }
}

TEST(Build, ARawValueIsKeptWithoutTheBlanksAroundIt) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    SCOPED_TRACE(mode == tree_mode::chunks ? "chunks" : "blocks");
    toml_table* root = parse_in("a = 1\nv = []\n", mode);
    ASSERT_NE(root, nullptr);
    toml_error e;
    EXPECT_EQ(toml_set_raw(root, root, "a", " \t0x2A  ", &e), 0) << e.message;
    EXPECT_EQ(toml_set_raw(root, root, "b", "  'x' ", &e), 0) << e.message;
    EXPECT_EQ(toml_append_raw(root, toml_array_in(root, "v"), "\t1e3 ", &e), 0);
    EXPECT_STREQ(toml_raw_in(root, "a"), "0x2A");
    EXPECT_STREQ(toml_raw_in(root, "b"), "'x'");
    EXPECT_STREQ(toml_raw_at(toml_array_in(root, "v"), 0), "1e3");
    EXPECT_EQ(written(root), "a = 0x2A\nv = [1e3]\nb = 'x'\n");
    toml_free(root);
  }
}

TEST(Build, ChangesOfAParsedTreeKeepItsOtherEntriesAndTheirPlaces) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    SCOPED_TRACE(mode == tree_mode::chunks ? "chunks" : "blocks");
    toml_table* root = parse_in("a = 1\nb = [1, 2]\n[t]\nx = 'y'\n[u]\n", mode);
    ASSERT_NE(root, nullptr);
    toml_error e;
    EXPECT_EQ(toml_remove(root, root, "b", &e), 0);
    EXPECT_EQ(toml_remove(root, root, "u", &e), 0);
    EXPECT_EQ(toml_set_raw(root, toml_table_in(root, "t"), "x", "'z'", &e), 0);
    EXPECT_EQ(toml_set_bool(root, root, "c", 0, &e), 0);
    ASSERT_NE(toml_add_table(root, root, "new", &e), nullptr);
    // New entries come after the parsed ones.
    EXPECT_EQ(written(root), "a = 1\nc = false\n\n[t]\nx = 'z'\n\n[new]\n");
    EXPECT_EQ(toml_position_in(root, "a").offset, 0);
    EXPECT_EQ(toml_table_position(toml_table_in(root, "t")).line, 3);
    // Changed, or parsed without its text: nothing to edit.
    EXPECT_EQ(toml_edit_text(root, nullptr, &e), nullptr);
    toml_free(root);
  }
}

// Arrays: new ones of values and of tables, and values appended to a
// parsed array, whose vector may have been trimmed to its count.
TEST(Build, ArraysTakeValuesAndTables) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    SCOPED_TRACE(mode == tree_mode::chunks ? "chunks" : "blocks");
    toml_table* root =
        parse_in("ports = [80, 443, 8080]\nb = 1\n[[bin]]\nname = 'a'\n", mode);
    ASSERT_NE(root, nullptr);
    toml_error e;
    toml_array* ports = toml_array_in(root, "ports");
    for (int i = 0; i < 20; i++)
      ASSERT_EQ(toml_append_int(root, ports, 9000 + i, &e), 0) << e.message;
    EXPECT_EQ(toml_array_nelem(ports), 23);
    EXPECT_STREQ(toml_raw_at(ports, 2), "8080");
    EXPECT_STREQ(toml_raw_at(ports, 22), "9019");
    EXPECT_EQ(toml_position_at(ports, 0).line, 1);
    EXPECT_EQ(toml_position_at(ports, 3).offset, -1);
    toml_array* tags = toml_add_array(root, root, "tags", &e);
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(toml_append_string(root, tags, "web", 3, &e), 0);
    EXPECT_EQ(toml_append_raw(root, tags, "'db'", &e), 0);
    EXPECT_EQ(toml_append_bool(root, tags, 1, &e), 0);
    EXPECT_EQ(toml_append_double(root, tags, 1.5, &e), 0);
    EXPECT_EQ(toml_array_type(tags), 'm');
    toml_array* bins = toml_array_in(root, "bin");
    toml_table* b2 = toml_append_table(root, bins, &e);
    ASSERT_NE(b2, nullptr) << e.message;
    EXPECT_EQ(toml_set_string(root, b2, "name", "b", 1, &e), 0);
    toml_array* hosts = toml_add_array(root, b2, "hosts", &e);
    toml_table* h = toml_append_table(root, hosts, &e);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(toml_set_int(root, h, "port", 1, &e), 0);
    std::string ports_text = "ports = [80, 443, 8080";
    for (int i = 0; i < 20; i++)
      ports_text += ", " + std::to_string(9000 + i);
    EXPECT_EQ(written(root), ports_text +
                                 "]\nb = 1\ntags = [\"web\", 'db', true, 1.5]\n\n"
                                 "[[bin]]\nname = 'a'\n\n[[bin]]\nname = \"b\"\n\n"
                                 "[[bin.hosts]]\nport = 1\n");
    // What an array of the other sort cannot take.
    EXPECT_EQ(toml_append_int(root, bins, 1, &e), -1);
    EXPECT_STREQ(e.message, "not an array of values");
    EXPECT_EQ(toml_append_table(root, tags, &e), nullptr);
    EXPECT_STREQ(e.message, "not an array of tables");
    toml_table* other = toml_new();
    EXPECT_EQ(toml_append_int(other, ports, 1, &e), -1);
    EXPECT_STREQ(e.message, "not an array of this tree");
    toml_free(other);
    toml_free(root);
  }
}

// A big table keeps finding every key, by its index, through removals and
// new keys, at the shipped sizes and at tiny ones.
TEST(Build, ABigTablesIndexFollowsEveryChange) {
  std::string doc;
  for (int i = 0; i < 100; i++)
    doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const tree_settings tiny = tiny_tree_settings();
  for (const tree_settings* sizes : {static_cast<const tree_settings*>(nullptr), &tiny}) {
    for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
      toml_table* root = parse_in(doc.c_str(), mode, sizes);
      ASSERT_NE(root, nullptr);
      toml_error e;
      for (int i = 0; i < 100; i += 3)
        ASSERT_EQ(toml_remove(root, root, ("k" + std::to_string(i)).c_str(), &e), 0);
      for (int i = 100; i < 200; i++)
        ASSERT_EQ(toml_set_int(root, root, ("k" + std::to_string(i)).c_str(), i, &e), 0);
      for (int i = 0; i < 200; i++) {
        std::string key = "k" + std::to_string(i);
        const char* raw = toml_raw_in(root, key.c_str());
        if (i < 100 && i % 3 == 0)
          EXPECT_EQ(raw, nullptr) << key;
        else
          EXPECT_STREQ(raw, std::to_string(i).c_str()) << key;
      }
      EXPECT_NE(root->index(), nullptr);
      toml_free(root);
    }
  }
}

// A removal can leave a list with less room than before: its next entries
// still go in, in both storages, at every size where a list changes block,
// for pairs, arrays and tables alike. (The sanitizer build checks that the
// chunks are told each list's true size.)
TEST(Build, AfterARemovalAListTakesNewEntries) {
  const tree_settings tiny = tiny_tree_settings();
  struct group {
    const char* entry; // an entry of the document, # for its number
    std::function<bool(toml_table*, const std::string&)> add;
  };
  const group groups[] = {
      {"k# = 1\n",
       [](toml_table* r, const std::string& k) {
         return toml_set_int(r, r, k.c_str(), 2, nullptr) == 0;
       }},
      {"k# = [1]\n",
       [](toml_table* r, const std::string& k) {
         return toml_add_array(r, r, k.c_str(), nullptr) != nullptr;
       }},
      {"k# = {}\n",
       [](toml_table* r, const std::string& k) {
         return toml_add_table(r, r, k.c_str(), nullptr) != nullptr;
       }},
  };
  for (const group& g : groups) {
    for (int n : {1, 2, 3, 4, 5, 8, 9, 17, 65, 129}) {
      std::string doc;
      for (int i = 0; i < n; i++) {
        std::string line = g.entry;
        doc += line.replace(line.find('#'), 1, std::to_string(i));
      }
      for (const tree_settings* sizes :
           {static_cast<const tree_settings*>(nullptr), &tiny}) {
        for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
          SCOPED_TRACE(std::string(g.entry) + " x" + std::to_string(n));
          toml_table* root = parse_in(doc.c_str(), mode, sizes);
          ASSERT_NE(root, nullptr);
          ASSERT_EQ(toml_remove(root, root, "k0", nullptr), 0);
          for (int i = n; i < n + 3; i++)
            ASSERT_TRUE(g.add(root, "k" + std::to_string(i)));
          ASSERT_EQ(toml_remove(root, root, "k1", nullptr), 0);
          for (int i = 0; i < n + 3; i++) {
            std::string key = "k" + std::to_string(i);
            EXPECT_EQ(toml_key_exists(root, key.c_str()), i > 1) << key;
          }
          toml_free(root);
        }
      }
    }
  }
}

TEST(Build, RefusesWhatNoDocumentCanHold) {
  toml_table* root = parse_in("a = 1\nv = []\n[t]\n", tree_mode::chunks);
  toml_table* other = toml_new();
  ASSERT_TRUE(root && other);
  toml_table* t = toml_table_in(root, "t");
  toml_array* arr = toml_array_in(root, "v");
  struct row {
    std::function<int(toml_error*)> call;
    toml_error_code code;
    const char* message;
  };
  const row rows[] = {
      {[&](toml_error* e) { return toml_set_int(root, other, "x", 1, e); },
       TOML_ERR_ARGUMENT, "not a table of this tree"},
      {[&](toml_error* e) { return toml_set_int(root, nullptr, "x", 1, e); },
       TOML_ERR_ARGUMENT, "not a table of this tree"},
      {[&](toml_error* e) { return toml_set_int(root, root, nullptr, 1, e); },
       TOML_ERR_ARGUMENT, "no key"},
      {[&](toml_error* e) { return toml_set_int(root, root, "a\nb", 1, e); },
       TOML_ERR_ARGUMENT, "bad key 'a\nb'"},
      {[&](toml_error* e) { return toml_set_int(root, root, "\xff", 1, e); },
       TOML_ERR_ARGUMENT, "bad key '\xff'"},
      {[&](toml_error* e) { return toml_set_int(root, root, "t", 1, e); },
       TOML_ERR_ARGUMENT, "'t' is not a key/value pair"},
      {[&](toml_error* e) { return toml_set_raw(root, root, "b", "tru", e); },
       TOML_ERR_ARGUMENT, "not a TOML value: invalid value"},
      {[&](toml_error* e) { return toml_set_raw(root, root, "b", "[1]", e); },
       TOML_ERR_ARGUMENT, "not a TOML value: not a scalar"},
      {[&](toml_error* e) { return toml_set_raw(root, root, "b", "1\nc = 2", e); },
       TOML_ERR_ARGUMENT, "not a TOML value: more than one value"},
      {[&](toml_error* e) { return toml_set_raw(root, root, "b", "1 # c", e); },
       TOML_ERR_ARGUMENT,
       "not a TOML value: '1 # c' has a comment or a line break after its value"},
      {[&](toml_error* e) { return toml_append_raw(root, arr, "1\n", e); },
       TOML_ERR_ARGUMENT,
       "not a TOML value: '1\\n' has a comment or a line break after its value"},
      {[&](toml_error* e) { return toml_set_raw(root, root, "b", nullptr, e); },
       TOML_ERR_ARGUMENT, "no value"},
      {[&](toml_error* e) { return toml_set_string(root, root, "b", "\xc3", 1, e); },
       TOML_ERR_ARGUMENT, "not UTF-8"},
      {[&](toml_error* e) { return toml_set_timestamp(root, root, "b", nullptr, e); },
       TOML_ERR_ARGUMENT, "no value"},
      {[&](toml_error* e) {
         static int year = 2024, month = 13, day = 1;
         toml_timestamp ts{};
         ts.year = &year;
         ts.month = &month;
         ts.day = &day;
         return toml_set_timestamp(root, root, "b", &ts, e);
       },
       TOML_ERR_ARGUMENT, "not a TOML date or time"},
      {[&](toml_error* e) { return toml_add_table(root, root, "a", e) ? 0 : -1; },
       TOML_ERR_ARGUMENT, "key 'a' exists"},
      {[&](toml_error* e) { return toml_remove(root, t, "a", e); }, TOML_ERR_ARGUMENT,
       "no key 'a'"},
  };
  std::string before = dump_tree(root);
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    toml_error e;
    EXPECT_EQ(r.call(&e), -1);
    EXPECT_EQ(e.code, r.code);
    EXPECT_STREQ(e.message, r.message);
    EXPECT_EQ(r.call(nullptr), -1);
  }
  EXPECT_EQ(dump_tree(root), before);
  // Unchanged, the tree's text can still be edited; once changed, not.
  toml_error e;
  char* text = toml_edit_text(root, nullptr, &e);
  EXPECT_NE(text, nullptr);
  std::free(text);
  ASSERT_EQ(toml_set_int(root, root, "a", 2, &e), 0);
  EXPECT_EQ(toml_edit_text(root, nullptr, &e), nullptr);
  EXPECT_STREQ(e.message, "the tree was changed after its parse: write it instead");
  toml_free(root);
  toml_free(other);
}

// A document of n tables t0, t1, ... besides the entries that the sweep's
// changes use.
std::string tables(int n) {
  std::string doc = "k1 = 1\nk2 = 2\nk3 = 3\nlist = [1]\nempty = []\n";
  for (int i = 0; i < n; i++)
    doc += "t" + std::to_string(i) + " = {}\n";
  return doc + "[[aot]]\n[sub]\n";
}

// Every allocation of a change can fail: the change is reported, the tree
// is as it was, and nothing is left behind once it is released.
TEST(BuildAllocationSweep, AFailedChangeLeavesTheTreeAsItWas) {
  std::string big;
  for (int i = 0; i < 70; i++)
    big += "k" + std::to_string(i) + " = 1\n";
  big += "list = [1, 2, 3, 4, 5]\nempty = []\n[[aot]]\n[sub]\ns = { t = [[1]] }\n";
  using change = std::function<bool(toml_table*, toml_error*)>;
  const change changes[] = {
      [](toml_table* r, toml_error* e) {
        return toml_set_string(r, r, "s", "text", 4, e) == 0;
      },
      [](toml_table* r, toml_error* e) {
        return toml_set_raw(r, r, "k1", "0x10", e) == 0;
      },
      [](toml_table* r, toml_error* e) {
        return toml_set_double(r, r, "d", 2.5, e) == 0;
      },
      [](toml_table* r, toml_error* e) {
        return toml_add_table(r, r, "new", e) != nullptr;
      },
      [](toml_table* r, toml_error* e) { return toml_remove(r, r, "k2", e) == 0; },
      [](toml_table* r, toml_error* e) {
        toml_array* a = toml_array_in(r, "list");
        return a && toml_append_int(r, a, 7, e) == 0;
      },
      [](toml_table* r, toml_error* e) {
        return toml_add_array(r, r, "new list", e) != nullptr;
      },
      [](toml_table* r, toml_error* e) {
        return toml_append_table(r, toml_array_in(r, "aot"), e) != nullptr;
      },
      // A parsed empty array: its first element makes its vector.
      [](toml_table* r, toml_error* e) {
        return toml_append_int(r, toml_array_in(r, "empty"), 7, e) == 0;
      },
      [](toml_table* r, toml_error* e) {
        return toml_append_table(r, toml_array_in(r, "empty"), e) != nullptr;
      },
      // A new table in a subtable: the first change walks the whole tree.
      [](toml_table* r, toml_error* e) {
        return toml_add_table(r, toml_table_in(r, "sub"), "x", e) != nullptr;
      },
      [](toml_table* r, toml_error* e) { return toml_remove(r, r, "sub", e) == 0; },
  };
  const tree_settings tiny = tiny_tree_settings();
  int swept = 0;
  // The third: after the removal of k3, that of k2 leaves a chunked list of
  // pairs with less room, which moves it to a block of its own.
  for (const std::string& doc :
       {std::string("k1 = 1\nk2 = 2\nk3 = 3\nlist = [1, 2, 3]\nempty = []\n[[aot]]\n"
                    "[sub]\n"),
        big,
        std::string("k1 = 1\nk2 = 2\nk3 = 3\nk4 = 4\nk5 = 5\nlist = [1]\nempty = []\n"
                    "[[aot]]\n[sub]\n"),
        // Sixteen tables and arrays: the set of them is full, and the next
        // node grows it; seventeen: the first change's walk grows its list.
        tables(10), tables(11)}) {
    // Once without a removal first, once after one, which drops a big
    // table's index for the next new key to make again.
    for (bool removed : {false, true}) {
      for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
        for (const tree_settings* sizes :
             {static_cast<const tree_settings*>(nullptr), &tiny}) {
          auto make = [&] {
            toml_table* root = parse_in(doc.c_str(), mode, sizes);
            if (root && removed) {
              EXPECT_EQ(toml_remove(root, root, "k3", nullptr), 0);
            }
            return root;
          };
          for (const change& c : changes) {
            SCOPED_TRACE("change " + std::to_string(&c - changes) + " of " +
                         doc.substr(0, 12));
            std::string expected;
            {
              alloc_recorder rec;
              toml_table* root = make();
              ASSERT_TRUE(c(root, nullptr));
              expected = dump_tree(root);
              toml_free(root);
            }
            for (long n = 1;; n++) {
              SCOPED_TRACE("failing allocation " + std::to_string(n));
              alloc_recorder rec;
              toml_table* root = make();
              std::string before = dump_tree(root);
              rec.fail_nth(n);
              toml_error err{};
              bool ok = c(root, &err);
              rec.fail_nth(0);
              EXPECT_EQ(dump_tree(root), ok ? expected : before);
              if (!ok) {
                EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
                EXPECT_STREQ(err.message, "out of memory");
                // The lists that the failure left, their counts taken back,
                // take the same change again.
                EXPECT_TRUE(c(root, nullptr));
                EXPECT_EQ(dump_tree(root), expected);
              }
              // Every entry of the lists is found by its key, through the
              // index when the table has one.
              for (int i = 0; i < toml_table_nkval(root); i++)
                EXPECT_NE(toml_raw_in(root, toml_key_in(root, i)), nullptr);
              toml_free(root);
              EXPECT_EQ(rec.live_blocks(), 0u);
              EXPECT_EQ(rec.bad_releases(), 0);
              if (ok || ::testing::Test::HasFailure()) break;
              swept++;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(swept, 20);
}

// The C++ document makes the same changes.
TEST(BuildCpp, TheDocumentSetsInsertsAndErases) {
  toml_tree::document doc = toml_tree::new_document();
  ASSERT_TRUE(doc);
  toml_tree::table root = doc.root();
  toml_tree::timestamp when;
  when.hour = 7;
  when.minute = 32;
  when.second = 0;
  EXPECT_TRUE(doc.set(root, "name", std::string_view("demo")));
  EXPECT_TRUE(doc.set(root, "port", 8080));
  EXPECT_TRUE(doc.set(root, "big", std::int64_t{1} << 40));
  EXPECT_TRUE(doc.set(root, "ratio", 2.5));
  EXPECT_TRUE(doc.set(root, "on", true));
  EXPECT_TRUE(doc.set(root, "at", when));
  EXPECT_TRUE(doc.set_raw(root, "mask", "0xff"));
  toml_tree::table db = doc.insert_table(root, "db");
  ASSERT_TRUE(db);
  // Get or create: the table there comes back; a key of another kind fails.
  EXPECT_EQ(doc.insert_table(root, "db").get(), db.get());
  toml_error kind_err;
  EXPECT_FALSE(doc.insert_table(root, "name", &kind_err));
  EXPECT_STREQ(kind_err.message, "key 'name' exists");
  EXPECT_TRUE(doc.set(db, "user", "admin"));
  EXPECT_TRUE(doc.erase(root, "big"));
  toml_tree::array ports = doc.insert_array(root, "ports");
  EXPECT_TRUE(doc.push_back(ports, 80) && doc.push_back(ports, std::int64_t{443}));
  toml_tree::array mixed = doc.insert_array(root, "mixed");
  EXPECT_TRUE(doc.push_back(mixed, "a") && doc.push_back(mixed, 0.5) &&
              doc.push_back(mixed, false) && doc.push_back_raw(mixed, "0b11") &&
              doc.push_back(mixed, when));
  toml_tree::array bins = doc.insert_array(root, "bin");
  toml_tree::table bin = doc.push_back_table(bins);
  ASSERT_TRUE(bin);
  EXPECT_TRUE(doc.set(bin, "name", "x"));
  toml_error err;
  EXPECT_FALSE(doc.erase(root, "big", &err));
  EXPECT_STREQ(err.message, "no key 'big'");
  EXPECT_EQ(doc.root().get("port").get_int(), 8080);
  EXPECT_EQ(
      doc.to_toml().text,
      "name = \"demo\"\nport = 8080\nratio = 2.5\non = true\nat = 07:32:00\n"
      "mask = 0xff\nports = [80, 443]\nmixed = [\"a\", 0.5, false, 0b11, 07:32:00]\n\n"
      "[db]\nuser = \"admin\"\n\n[[bin]]\nname = \"x\"\n");
}

// Under a memory limit, a change that would take the tree past it is
// refused with its own message, the tree as it was.
TEST(Build, AChangePastTheMemoryLimitIsRefused) {
  toml_options opts{};
  opts.max_memory = 64 * 1024;
  toml_error e;
  toml_table* root = toml_parse_ex("a = 1\n", 6, &opts, &e);
  ASSERT_NE(root, nullptr) << e.message;
  std::string big(200 * 1024, 'x');
  EXPECT_EQ(toml_set_string(root, root, "b", big.data(), big.size(), &e), -1);
  EXPECT_EQ(e.code, TOML_ERR_MEMORY_LIMIT);
  EXPECT_STREQ(e.message, "the tree needs more than its memory limit");
  EXPECT_FALSE(toml_key_exists(root, "b"));
  EXPECT_EQ(toml_set_int(root, root, "b", 2, &e), 0) << e.message;
  toml_free(root);
}

// A first element that fails leaves the array without a vector: a table
// appended after it takes the array's place, and nothing is left behind.
TEST(BuildAllocationSweep, AFailedFirstElementLeavesNoVectorBehind) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const char* doc : {"a = []\n", "x = 1\na = [ ]\n[t]\n"}) {
      SCOPED_TRACE(std::string(mode_name(mode)) + ": " + doc);
      for (long n = 1;; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        alloc_recorder rec;
        toml_table* root = parse_in(doc, mode);
        toml_array* a = toml_array_in(root, "a");
        rec.fail_nth(n);
        toml_error e;
        int rc = toml_append_int(root, a, 7, &e);
        rec.fail_nth(0);
        if (rc != 0) {
          EXPECT_STREQ(e.message, "out of memory");
          EXPECT_EQ(toml_array_nelem(a), 0);
          toml_table* t = toml_append_table(root, a, &e);
          ASSERT_NE(t, nullptr) << e.message;
          EXPECT_EQ(toml_set_int(root, t, "k", 1, &e), 0);
          EXPECT_EQ(written_and_read_back(root).find("[[a]]\nk = 1\n") !=
                        std::string::npos,
                    true);
        }
        toml_free(root);
        EXPECT_EQ(rec.live_blocks(), 0u);
        EXPECT_EQ(rec.bad_releases(), 0);
        if (rc == 0 || ::testing::Test::HasFailure()) break;
      }
    }
  }
}

// Setting a pair ends the pointers of its old value text, and no others:
// under hooks of the caller's own, what a set releases is that text or
// nothing; every other text read before stays readable.
TEST(Build, ASetReleasesNothingButThePairsOldText) {
  alloc_recorder rec;
  toml_table* root =
      parse_in("a = 'x'\nb = 'long text'\n[t]\nc = 1\n", tree_mode::blocks);
  ASSERT_NE(root, nullptr);
  struct row {
    const char* key;
    std::string value;
  };
  const row rows[] = {{"a", "y"},
                      {"a", std::string(100, 'z')},
                      {"b", "short"},
                      {"a", "w"},
                      {"b", std::string(300, 'q')},
                      {"n", "new"},
                      {"n", std::string(50, 'm')}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " = " + r.value.substr(0, 10));
    const char* old = toml_raw_in(root, r.key);
    std::vector<const char*> others;
    std::vector<std::string> texts;
    for (const char* k : {"a", "b", "n"})
      if (const char* raw = toml_raw_in(root, k); raw && raw != old) {
        others.push_back(raw);
        texts.push_back(raw);
      }
    const char* c = toml_raw_in(toml_table_in(root, "t"), "c");
    rec.clear_history();
    toml_error e;
    ASSERT_EQ(toml_set_string(root, root, r.key, r.value.data(), r.value.size(), &e), 0)
        << e.message;
    // The change's own temporaries go too: no block released may hold a
    // text or a table the caller still has.
    std::vector<const void*> kept(others.begin(), others.end());
    kept.push_back(c);
    kept.push_back(toml_table_in(root, "t"));
    for (const auto& ev : rec.releases())
      for (const void* p : kept) {
        auto at = static_cast<const char*>(p);
        auto block = static_cast<const char*>(ev.ptr);
        EXPECT_FALSE(block && block <= at && at < block + ev.size) << ev.head;
      }
    for (size_t i = 0; i < others.size(); i++)
      EXPECT_EQ(others[i], texts[i]);
    EXPECT_STREQ(c, "1");
    toml_value got = toml_string_in(root, r.key);
    ASSERT_EQ(got.ok, 1);
    EXPECT_EQ(got.u.s, r.value);
    ppfree(got.u.s);
  }
  EXPECT_EQ(written_and_read_back(root), "a = \"w\"\nb = \"" + std::string(300, 'q') +
                                             "\"\nn = \"" + std::string(50, 'm') +
                                             "\"\n\n[t]\nc = 1\n");
  toml_free(root);
  EXPECT_EQ(rec.live_blocks(), 0u);
}

// A pair set again and again holds about one copy of its value, in both
// storages and at every size of the chunks: the old text's memory is
// reused or given back.
TEST(Build, APairSetAgainAndAgainHoldsOneValue) {
  const tree_settings tiny = tiny_tree_settings();
  for (const tree_settings* sizes : {static_cast<const tree_settings*>(nullptr), &tiny}) {
    for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
      SCOPED_TRACE(std::string(mode_name(mode)) + (sizes ? ", tiny" : ""));
      alloc_recorder rec;
      toml_table* root = parse_in("a = 1\nb = 2\n", mode, sizes);
      ASSERT_NE(root, nullptr);
      const std::string values[] = {std::string(1000, 'x'), "short",
                                    std::string(600, 'y'), std::string(1000, 'z')};
      for (const std::string& v : values)
        ASSERT_EQ(toml_set_string(root, root, "a", v.data(), v.size(), nullptr), 0);
      size_t after_first = rec.live_bytes();
      for (int round = 0; round < 2000; round++) {
        const std::string& v = values[round % 4];
        ASSERT_EQ(toml_set_string(root, root, "a", v.data(), v.size(), nullptr), 0);
      }
      EXPECT_LE(rec.live_bytes(), after_first + 4096);
      EXPECT_EQ(toml_raw_in(root, "a"), "\"" + values[3] + "\"");
      written_and_read_back(root);
      toml_free(root);
      EXPECT_EQ(rec.live_blocks(), 0u);
    }
  }
}

// A big table keeps its key index through removals: a removal and a new
// key, round after round, cost no new index, and every key is found.
TEST(Build, ARemovalKeepsABigTablesIndex) {
  std::string doc;
  for (int i = 0; i < 100; i++)
    doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const tree_settings tiny = tiny_tree_settings();
  for (const tree_settings* sizes : {static_cast<const tree_settings*>(nullptr), &tiny}) {
    for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
      SCOPED_TRACE(std::string(mode_name(mode)) + (sizes ? ", tiny" : ""));
      alloc_recorder rec;
      toml_table* root = parse_in(doc.c_str(), mode, sizes);
      ASSERT_NE(root, nullptr);
      const key_index* index = root->index();
      ASSERT_NE(index, nullptr);
      ASSERT_EQ(toml_set_int(root, root, "k0", 0, nullptr), 0); // the first change
      size_t before = rec.live_bytes();
      for (int round = 0; round < 300; round++) {
        std::string gone = "k" + std::to_string(round % 100);
        ASSERT_EQ(toml_remove(root, root, gone.c_str(), nullptr), 0);
        EXPECT_EQ(toml_raw_in(root, gone.c_str()), nullptr);
        ASSERT_EQ(toml_set_int(root, root, gone.c_str(), round % 100, nullptr), 0);
        EXPECT_EQ(root->index(), index);
      }
      // Per block, nothing stays of a removed pair; in chunks, its record
      // and texts (with the checking build's gaps), far less than an index
      // of 256 slots of 16 bytes a round.
      if (mode == tree_mode::blocks)
        EXPECT_EQ(rec.live_bytes(), before);
      else
        EXPECT_LE(rec.live_bytes(), before + 300 * 128);
      for (int i = 0; i < 100; i++) {
        std::string key = "k" + std::to_string(i);
        EXPECT_STREQ(toml_raw_in(root, key.c_str()), std::to_string(i).c_str()) << key;
      }
      toml_free(root);
      EXPECT_EQ(rec.live_blocks(), 0u);
    }
  }
}

// Every table and array of the tree takes changes, however deep and
// wherever it lies; one of another tree, or one removed, is refused. Each
// result is written and read back.
TEST(Build, EveryTableOfTheTreeTakesChangesAndNoOther) {
  std::string deep = "a = ";
  for (int i = 0; i < 60; i++)
    deep += "{ t = ";
  deep += "{ x = 1 }";
  for (int i = 0; i < 60; i++)
    deep += " }";
  deep += "\n";
  std::string deep_text = "a = ";
  for (int i = 0; i < 61; i++)
    deep_text += "{ t = ";
  deep_text.resize(deep_text.size() - 4);
  deep_text += "x = 1, y = 2 }";
  for (int i = 0; i < 60; i++)
    deep_text += " }";
  deep_text += "\n";
  struct row {
    const char* name;
    std::string doc;
    std::function<toml_table*(toml_table*)> find;
    std::string expected;
  };
  const row rows[] = {
      {"a table in an array of arrays", "a = [[{ x = 1 }]]\n",
       [](toml_table* r) {
         return toml_table_at(toml_array_at(toml_array_in(r, "a"), 0), 0);
       },
       "a = [[{ x = 1, y = 2 }]]\n"},
      {"a table 61 deep", deep,
       [](toml_table* r) {
         toml_table* t = toml_table_in(r, "a");
         for (int i = 0; i < 60; i++)
           t = toml_table_in(t, "t");
         return t;
       },
       deep_text},
      {"an implicit table under a dotted one", "a.b = 1\n[a.c.d]\n",
       [](toml_table* r) { return toml_table_in(toml_table_in(r, "a"), "c"); },
       "a.b = 1\n\n[a.c]\ny = 2\n\n[a.c.d]\n"},
      {"a table of an array of tables", "[[a]]\n[[a]]\nx = 1\n",
       [](toml_table* r) { return toml_table_at(toml_array_in(r, "a"), 1); },
       "[[a]]\n\n[[a]]\nx = 1\ny = 2\n"},
  };
  for (const row& r : rows) {
    for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
      SCOPED_TRACE(std::string(r.name) + ", " + mode_name(mode));
      toml_table* root = parse_in(r.doc.c_str(), mode);
      ASSERT_NE(root, nullptr);
      toml_table* t = r.find(root);
      ASSERT_NE(t, nullptr);
      toml_error e;
      EXPECT_EQ(toml_set_int(root, t, "y", 2, &e), 0) << e.message;
      EXPECT_EQ(written_and_read_back(root), r.expected);
      toml_free(root);
    }
  }
  // Refused: tables and arrays of another tree, or removed from this one.
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    SCOPED_TRACE(mode_name(mode));
    toml_table* root = parse_in("a = [1]\n[t]\nu = { v = [2] }\n", mode);
    toml_table* other = parse_in("a = [1]\n[t]\n", mode);
    ASSERT_TRUE(root && other);
    toml_error e;
    ASSERT_EQ(toml_set_int(root, root, "b", 1, &e), 0); // the set of its nodes
    toml_table* u = toml_table_in(toml_table_in(root, "t"), "u");
    toml_array* v = toml_array_in(u, "v");
    EXPECT_EQ(toml_set_int(root, toml_table_in(other, "t"), "x", 1, &e), -1);
    EXPECT_STREQ(e.message, "not a table of this tree");
    EXPECT_EQ(toml_append_int(root, toml_array_in(other, "a"), 1, &e), -1);
    EXPECT_STREQ(e.message, "not an array of this tree");
    EXPECT_EQ(toml_append_int(root, reinterpret_cast<toml_array*>(u), 1, &e), -1);
    EXPECT_STREQ(e.message, "not an array of this tree");
    EXPECT_EQ(toml_set_int(root, reinterpret_cast<toml_table*>(v), "x", 1, &e), -1);
    EXPECT_STREQ(e.message, "not a table of this tree");
    EXPECT_EQ(toml_append_int(root, v, 3, &e), 0);
    ASSERT_EQ(toml_remove(root, toml_table_in(root, "t"), "u", &e), 0);
    // Only their addresses are looked at: a removed node's memory is not read.
    EXPECT_EQ(toml_set_int(root, u, "x", 1, &e), -1);
    EXPECT_STREQ(e.message, "not a table of this tree");
    EXPECT_EQ(toml_append_int(root, v, 1, &e), -1);
    EXPECT_STREQ(e.message, "not an array of this tree");
    EXPECT_EQ(written_and_read_back(root), "a = [1]\nb = 1\n\n[t]\n");
    toml_free(other);
    toml_free(root);
  }
}

// What an inline table or an array holds is written inline: a new table
// there, and the tables of a new array there, are inline too.
TEST(Build, WhatAnInlineTableOrAnArrayTakesIsInline) {
  struct row {
    const char* name;
    const char* doc;
    std::function<bool(toml_table*)> change;
    const char* expected;
  };
  const row rows[] = {
      {"an array of tables in an inline table", "x = { a = 1 }\n",
       [](toml_table* r) {
         toml_array* arr = toml_add_array(r, toml_table_in(r, "x"), "arr", nullptr);
         toml_table* t = toml_append_table(r, arr, nullptr);
         return t && toml_set_int(r, t, "q", 1, nullptr) == 0 &&
                toml_append_table(r, arr, nullptr);
       },
       "x = { a = 1, arr = [{ q = 1 }, {}] }\n"},
      {"a parsed empty array in an inline table", "x = { arr = [] }\n",
       [](toml_table* r) {
         toml_array* arr = toml_array_in(toml_table_in(r, "x"), "arr");
         return toml_append_table(r, arr, nullptr) != nullptr;
       },
       "x = { arr = [{}] }\n"},
      {"an empty array in an array", "x = [[]]\n",
       [](toml_table* r) {
         toml_array* arr = toml_array_at(toml_array_in(r, "x"), 0);
         toml_table* t = toml_append_table(r, arr, nullptr);
         return t && toml_set_bool(r, t, "b", 1, nullptr) == 0;
       },
       "x = [[{ b = true }]]\n"},
      {"an array in a table of an inline array", "x = [{ a = 1 }]\n",
       [](toml_table* r) {
         toml_table* e = toml_table_at(toml_array_in(r, "x"), 0);
         toml_array* arr = toml_add_array(r, e, "arr", nullptr);
         return toml_append_table(r, arr, nullptr) != nullptr;
       },
       "x = [{ a = 1, arr = [{}] }]\n"},
      {"a table in a dotted table in an inline table", "x = { a.b = 1 }\n",
       [](toml_table* r) {
         toml_table* a = toml_table_in(toml_table_in(r, "x"), "a");
         toml_table* t = toml_add_table(r, a, "c", nullptr);
         return t && toml_set_int(r, t, "d", 2, nullptr) == 0;
       },
       "x = { a.b = 1, a.c = { d = 2 } }\n"},
      {"an array of tables in a section", "[s]\n",
       [](toml_table* r) {
         toml_array* arr = toml_add_array(r, toml_table_in(r, "s"), "arr", nullptr);
         toml_table* t = toml_append_table(r, arr, nullptr);
         return t && toml_set_int(r, t, "q", 1, nullptr) == 0;
       },
       "[s]\n\n[[s.arr]]\nq = 1\n"},
  };
  for (const row& r : rows) {
    for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
      SCOPED_TRACE(std::string(r.name) + ", " + mode_name(mode));
      toml_table* root = parse_in(r.doc, mode);
      ASSERT_NE(root, nullptr);
      ASSERT_TRUE(r.change(root));
      EXPECT_EQ(written_and_read_back(root), r.expected);
      toml_free(root);
    }
  }
}

// In an array whose inline elements a [[header]] extended (which only the
// lenient parse reads), a new element is a [[header]] one, as the last is,
// so that the text keeps the elements in their order.
TEST(Build, ATableAppendedAfterAHeaderElementIsAHeaderElement) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    SCOPED_TRACE(mode_name(mode));
    toml_table* root = parse_in("a = [{ p = 0 }]\n[[a]]\np = 1\n", mode);
    ASSERT_NE(root, nullptr);
    toml_error e;
    toml_table* t = toml_append_table(root, toml_array_in(root, "a"), &e);
    ASSERT_NE(t, nullptr) << e.message;
    ASSERT_EQ(toml_set_int(root, t, "p", 2, &e), 0) << e.message;
    std::string text = written(root);
    EXPECT_EQ(text, "a = [{ p = 0 }]\n\n[[a]]\np = 1\n\n[[a]]\np = 2\n");
    toml_table* again = parse_in(text.c_str(), mode);
    ASSERT_NE(again, nullptr);
    toml_array* arr = toml_array_in(again, "a");
    ASSERT_EQ(toml_array_nelem(arr), 3);
    for (int i = 0; i < 3; i++)
      EXPECT_STREQ(toml_raw_in(toml_table_at(arr, i), "p"), std::to_string(i).c_str());
    toml_free(again);
    toml_free(root);
  }
}

// A value whose text no tree can hold is refused with its own message,
// before a byte of it is read (the length alone says so).
TEST(Build, AValueTooLargeForATreeIsRefused) {
  const char one = 'x';
  std::vector<size_t> lengths = {max_document_size - 2, size_t{1} << 31, SIZE_MAX};
  // Where a size_t is wider than 32 bits, the lengths that a 32-bit count
  // would take for 0 and 1.
  if constexpr (SIZE_MAX > UINT32_MAX)
    for (size_t low : {0, 1})
      lengths.push_back(size_t{UINT32_MAX} + 1 + low);
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    toml_table* root = parse_in("a = [1]\n", mode);
    ASSERT_NE(root, nullptr);
    std::string before = dump_tree(root);
    for (size_t len : lengths) {
      SCOPED_TRACE(std::string(mode_name(mode)) + ", " + std::to_string(len));
      toml_error e;
      EXPECT_EQ(toml_set_string(root, root, "s", &one, len, &e), -1);
      EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
      EXPECT_STREQ(e.message, "value too large");
      EXPECT_EQ(toml_append_string(root, toml_array_in(root, "a"), &one, len, &e), -1);
      EXPECT_STREQ(e.message, "value too large");
    }
    EXPECT_EQ(dump_tree(root), before);
    toml_free(root);
  }
}

// A removed table of a chunked tree gives its key index, its lists and the
// texts that changes made back to the chunks: at tiny sizes those are own
// blocks, released at once; a new table of the same size takes as much
// again, round after round.
TEST(Build, ARemovedTableOfAChunkedTreeGivesBackItsIndexAndLists) {
  const tree_settings tiny = tiny_tree_settings();
  // Enough pairs that their list of pointers is an own block at tiny sizes
  // with 32-bit pointers too (128 entries of 4 bytes).
  std::string doc = "[t]\n";
  for (int i = 0; i < 100; i++)
    doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  alloc_recorder rec;
  toml_table* root = parse_in(doc.c_str(), tree_mode::chunks, &tiny);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(toml_table_in(root, "t")->index(), nullptr);
  ASSERT_TRUE(arena_owns_block(arena_of_root(root), toml_table_in(root, "t")->kval()));
  std::string long_text(600, 'v'); // an own block at tiny sizes
  ASSERT_EQ(toml_set_string(root, toml_table_in(root, "t"), "k0", long_text.data(),
                            long_text.size(), nullptr),
            0);
  size_t blocks = rec.live_blocks();
  ASSERT_EQ(toml_remove(root, root, "t", nullptr), 0);
  // The slot array, the list of pairs and the text.
  EXPECT_LE(rec.live_blocks() + 3, blocks);
  size_t after_first = 0;
  for (int round = 0; round < 20; round++) {
    toml_table* t = toml_add_table(root, root, "t", nullptr);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 70; i++)
      ASSERT_EQ(toml_set_int(root, t, ("k" + std::to_string(i)).c_str(), i, nullptr), 0);
    ASSERT_EQ(toml_remove(root, root, "t", nullptr), 0);
    if (round == 0) after_first = rec.live_bytes();
  }
  // Only the records and texts of each round stay, in the chunks (with the
  // checking build's gaps around each block), and a chunk's unused end.
  size_t per_pair = sizeof(toml_keyval) + 16 + 4 * block_gap;
  EXPECT_LE(rec.live_bytes(), after_first + 19 * 70 * per_pair + 2 * 4096);
  EXPECT_EQ(written_and_read_back(root), "");
  toml_free(root);
  EXPECT_EQ(rec.live_blocks(), 0u);
}
