// The document text a chunked tree keeps: the raw values of plain pairs and
// of scalar elements point into it, the bytes that their NULs replace are
// kept, the original text comes back byte for byte, and the columns of the
// texts in place, counted from it, are those the parser counts.
#include "arena.h"
#include "internal.h"
#include "position_check.h"
#include "text.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace toml::internal;
using test_support::dump_tree;

namespace {

const kept_text* kept_of(const toml_table* root) {
  return root && root->storage == chunk_root ? text_of(arena_of_root(root)) : nullptr;
}

std::string restored(const toml_table* root) {
  const kept_text* t = kept_of(root);
  if (!t) return "<none>";
  std::string out(t->len, '\0');
  restore_text(*t, out.data());
  return out;
}

bool in_text(const char* raw, const kept_text& t) {
  return raw && raw >= t.bytes && raw < t.bytes + t.len;
}

int elements_in_place(const toml_array* arr, const kept_text& t);

// Raw values of the tree's pairs and scalar elements that point into its
// kept text.
int values_in_place(const toml_table* tab, const kept_text& t) {
  int n = 0;
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    n += in_text(w.raw, t);
    if (w.tab) n += values_in_place(w.tab, t);
    if (w.arr) n += elements_in_place(w.arr, t);
  }
  return n;
}

int elements_in_place(const toml_array* arr, const kept_text& t) {
  int n = 0;
  for (int j = 0; j < toml_array_nelem(arr); j++) {
    n += in_text(toml_raw_at(arr, j), t);
    if (const toml_table* sub = toml_table_at(arr, j)) n += values_in_place(sub, t);
    if (const toml_array* sub = toml_array_at(arr, j)) n += elements_in_place(sub, t);
  }
  return n;
}

struct text_case {
  const char* doc;
  int in_place; // raw values that point into the kept text
};

const text_case cases[] = {
    {"", 0},
    {"a = 1", 1}, // ends at the document's own NUL: nothing to write
    {"a = 1\n", 1},
    {"a = 1\nb = 'two'\nc = \"three\" # note\n", 3},
    {"a = 1\r\nb = true\r\n", 2},
    {"\xEF\xBB\xBF"
     "a = 1\n",
     1},
    {"s = '''\nline\n'''\nt = \"\"\"x\\\ny\"\"\"\n", 2},
    // In place: indented, elements, inline tables' pairs. Copied: spaced
    // otherwise, quoted or dotted keys.
    {"  a = 1\nb=2\n\"c\" = 3\nd.e = 4\nf = [5, 6]\ng = {h = 7}\n", 4},
    {"g = {h=1, 'i' = 2, j.k = 3, l  = 4, m = 5}\n", 1},
    {"n = [[1, 2], [3, [4, 5]], {o = 6, p = [7]}]\n", 7},
    {"[[q]]\n  r = ['x', \"y\"]\n  s = 1\n", 3},
    {"[t]\nx = 1979-05-27T07:32:00Z\n[[u]]\ny = 1e3\n[[u]]\ny = -0.5\n", 3},
};

} // namespace

TEST(KeptText, PlainPairsAndElementsPointIntoTheTextAndTheTextComesBackWhole) {
  const tree_settings tiny = tiny_tree_settings();
  for (const text_case& c : cases) {
    for (const tree_settings* sizes :
         {static_cast<const tree_settings*>(nullptr), &tiny}) {
      SCOPED_TRACE(std::string(c.doc) + (sizes ? " (tiny)" : ""));
      char err[200];
      toml_table* blocks =
          parse_document(c.doc, err, sizeof err, max_document_size, tree_mode::blocks);
      toml_table* chunks = parse_document(c.doc, err, sizeof err, max_document_size,
                                          tree_mode::chunks, sizes);
      ASSERT_TRUE(blocks && chunks) << err;
      EXPECT_EQ(kept_of(blocks), nullptr);
      ASSERT_NE(kept_of(chunks), nullptr);
      EXPECT_EQ(dump_tree(chunks), dump_tree(blocks));
      EXPECT_EQ(values_in_place(chunks, *kept_of(chunks)), c.in_place);
      EXPECT_EQ(restored(chunks), c.doc);
      toml_free(blocks);
      toml_free(chunks);
    }
  }
}

namespace {

std::string show(const toml_position& p) {
  return std::to_string(p.line) + ":" + std::to_string(p.column) + " @" +
         std::to_string(p.offset) + " key " + std::to_string(p.key_offset) + "+" +
         std::to_string(p.key_length) + " value " + std::to_string(p.value_offset) + "+" +
         std::to_string(p.value_length);
}

void dump_positions(const toml_array* arr, const std::string& path, std::string* out);

// The position of every node under tab, a line each, by every call that
// gives one.
void dump_positions(const toml_table* tab, const std::string& path, std::string* out) {
  *out += path + " " + show(toml_table_position(tab)) + "\n";
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    std::string at = path + "." + w.key;
    toml_entry e = toml_entry_in(tab, w.key);
    *out += at + " " + show(toml_position_in(tab, w.key)) + " / " +
            show(toml_entry_position(&e)) + "\n";
    if (w.raw) *out += at + " " + show(toml_table_kval_position(tab, w.index)) + "\n";
    if (w.tab) dump_positions(w.tab, at, out);
    if (w.arr) dump_positions(w.arr, at, out);
  }
}

void dump_positions(const toml_array* arr, const std::string& path, std::string* out) {
  *out += path + " " + show(toml_array_position(arr)) + "\n";
  for (int j = 0; j < toml_array_nelem(arr); j++) {
    std::string at = path + "[" + std::to_string(j) + "]";
    *out += at + " " + show(toml_position_at(arr, j)) + "\n";
    if (const toml_table* sub = toml_table_at(arr, j)) dump_positions(sub, at, out);
    if (const toml_array* sub = toml_array_at(arr, j)) dump_positions(sub, at, out);
  }
}

std::string positions(const toml_table* root) {
  std::string out;
  dump_positions(root, "", &out);
  return out;
}

// Documents whose texts in place are counted back to their line's start
// through each kind of byte that may stand before them.
const std::vector<std::string> placed_docs = {
    // Elements at the start of their line and after others on it.
    "a = [\n1,\n  2, 3\n]\n",
    // After a value that ended the line before: a NUL over its line feed.
    "a = [1\n, 2\n,3]\nx = 1\n  y = 2\n\tz = [4]\nq = 'r'\nt = { s = 5 }\n",
    "a = [\n1\n]\nb = [\n'c'\n\n  , 'd'\n]\n",
    // Line ends of two bytes.
    "a = [1,\r\n 2]\r\nt = { x = 1, y = [2,\r\n3] }\r\n  z = 'w'\r\n",
    // Characters of several bytes before the texts.
    "s = ['\xC3\xA9', '\xC3\xBC', \"\xE6\x97\xA5\xE6\x9C\xAC\", 'x']\n"
    "t = { k = '\xC3\xB1', m = 2, n = '\xC3\x9F' }\n"
    "'\xF0\x9F\x98\x80' = { o = [1, '\xF0\x9F\x98\x80', 3] }\n",
    // Inline tables, nested arrays, arrays of tables.
    "srv = { host = \"10.1.2.3\", port = 47902 }\n",
    "n = [[1, 2], [3, [4, 5]], [[6]], {a = [7, {b = 8}]}]\n",
    "[[u]]\nv = [1, 2]\n  w = {x = 'y'}\n[[u]]\n v = [3]\n",
    // Texts that end the document, with nothing after them.
    "a = [1, 2]\n  b = 3",
    "c = {d = 1, e = 'f'}",
    // A byte order mark before the first line.
    "\xEF\xBB\xBF"
    "a = [1, 2]\nb = { c = 3 }",
    "\xEF\xBB\xBF  d = 4\n",
    // Multi-line strings: line breaks inside a text in place.
    "a = [\"\"\"x\ny\"\"\", 2, '''\nz''', 3]\n"
    "b = { e = \"\"\"\n\"\"\", f = 5 }\n  c = 4\n",
    // Comments between and after.
    "a = [ # c\n  1, # d\n  2 ]\nb = 1 # e\n  c = 2 # f\n",
    // A column past what one byte of a tail holds.
    "w = {" + std::string(140, ' ') + "k = 1, l = [2, 3] }\n",
    "x = [" + std::string(300, ' ') + "1,\t2]\n",
};

} // namespace

// The positions of the texts in place, counted from the kept text, are the
// positions a per-block tree keeps in its tails, and those of the text.
TEST(KeptText, TextsInPlaceHaveThePositionsOfCopiedOnes) {
  const tree_settings tiny = tiny_tree_settings();
  for (const std::string& doc : placed_docs) {
    for (const tree_settings* sizes :
         {static_cast<const tree_settings*>(nullptr), &tiny}) {
      SCOPED_TRACE(doc + (sizes ? " (tiny)" : ""));
      char err[200];
      toml_table* blocks = parse_document(doc.c_str(), err, sizeof err, max_document_size,
                                          tree_mode::blocks);
      ASSERT_NE(blocks, nullptr) << err;
      toml_table* chunks = parse_document(doc.c_str(), err, sizeof err, max_document_size,
                                          tree_mode::chunks, sizes);
      ASSERT_NE(chunks, nullptr) << err;
      ASSERT_NE(kept_of(chunks), nullptr);
      EXPECT_GT(values_in_place(chunks, *kept_of(chunks)), 0);
      EXPECT_EQ(positions(chunks), positions(blocks));
      EXPECT_EQ(test_support::check_positions(chunks, doc.c_str(), doc.size()), "");
      EXPECT_EQ(restored(chunks), doc);
      toml_free(blocks);
      toml_free(chunks);
    }
  }
}

// A NUL over a continuation byte (never after a value that parses, but
// counted right all the same) and one over the line feed before a counted
// text, written by hand.
TEST(KeptText, AColumnIsCountedThroughTheBytesUnderItsLinesNuls) {
  const std::string doc = "ab\xC3\xA9"
                          "cd\nef gh";
  tree_arena* arena = nullptr;
  ASSERT_NE(new_arena_root(doc.size(), arena_sizes{}, sizeof(toml_table), &arena,
                           text_room + doc.size() + 1),
            nullptr);
  const char* bytes = keep_text(arena, doc.data(), doc.size(), nullptr, 0);
  ASSERT_NE(bytes, nullptr);
  ASSERT_TRUE(
      note_text_end(arena, arena->text, bytes + 3)); // over the second byte of U+00E9
  ASSERT_TRUE(note_text_end(arena, arena->text, bytes + 6)); // over the line feed
  note_counted_text(arena->text, bytes + 10);                // "gh", on the line after it
  ASSERT_TRUE(seal_text(arena));
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(kept_column(bytes, 5), 5); // 'd': a, b, U+00E9, c before it
  EXPECT_EQ(kept_column(bytes, 7), 1);
  EXPECT_EQ(kept_column(bytes, 10), 4);
  std::string back(doc.size(), '\0');
  restore_text(arena->text, back.data());
  EXPECT_EQ(back, doc);
  release_chunks(arena);
}

// The caller's text may go as soon as toml_parse returns.
TEST(KeptText, TheCallersTextMayBeOverwrittenAfterTheParse) {
  std::string doc = "name = \"svc\"\nport = 8080\n";
  toml_table* root = toml_parse(doc.c_str(), nullptr, 0);
  ASSERT_NE(root, nullptr);
  doc.assign(doc.size(), 'x');
  EXPECT_STREQ(toml_raw_in(root, "name"), "\"svc\"");
  EXPECT_STREQ(toml_raw_in(root, "port"), "8080");
  EXPECT_EQ(restored(root), "name = \"svc\"\nport = 8080\n");
  toml_free(root);
}

// toml_parse_file keeps the buffer it read into: no second copy.
TEST(KeptText, AFileIsKeptInTheBufferItWasReadInto) {
  const std::string doc = "a = 1\nb = 'x'\n  c = 2\n";
  FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  std::fwrite(doc.data(), 1, doc.size(), fp);
  std::rewind(fp);
  toml_table* root = toml_parse_file(fp, nullptr, 0);
  std::fclose(fp);
  ASSERT_NE(root, nullptr);
  const kept_text* t = kept_of(root);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(arena_owns_block(arena_of_root(root), t->bytes - text_room));
  EXPECT_EQ(toml_raw_in(root, "a"), t->bytes + 4);
  EXPECT_STREQ(toml_raw_in(root, "b"), "'x'");
  EXPECT_STREQ(toml_raw_in(root, "c"), "2");
  EXPECT_EQ(toml_raw_in(root, "c"), t->bytes + 20);
  EXPECT_EQ(toml_position_in(root, "c").column, 3); // counted from the buffer
  EXPECT_EQ(restored(root), doc);
  toml_free(root);
}
