// The document text a chunked tree keeps: plain pairs' raw values point
// into it, the bytes that their NULs replace are kept, and the original
// text comes back byte for byte.
#include "internal.h"
#include "text.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// Raw values of the tree's pairs that point into its kept text.
int values_in_place(const toml_table* tab, const kept_text& t) {
  int n = 0;
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    if (w.raw) n += w.raw >= t.bytes && w.raw < t.bytes + t.len;
    if (w.tab) n += values_in_place(w.tab, t);
    for (int j = 0; w.arr && j < toml_array_nelem(w.arr); j++)
      if (const toml_table* sub = toml_table_at(w.arr, j)) n += values_in_place(sub, t);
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
    // Copied: indented, spaced otherwise, quoted or dotted keys, elements.
    {"  a = 1\nb=2\n\"c\" = 3\nd.e = 4\nf = [5, 6]\ng = {h = 7}\n", 0},
    {"[t]\nx = 1979-05-27T07:32:00Z\n[[u]]\ny = 1e3\n[[u]]\ny = -0.5\n", 3},
};

} // namespace

TEST(KeptText, PlainPairsPointIntoTheTextAndTheTextComesBackWhole) {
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
  EXPECT_TRUE(arena_owns_block(arena_of_root(root), t->bytes));
  EXPECT_EQ(toml_raw_in(root, "a"), t->bytes + 4);
  EXPECT_STREQ(toml_raw_in(root, "b"), "'x'");
  EXPECT_STREQ(toml_raw_in(root, "c"), "2");
  EXPECT_EQ(restored(root), doc);
  toml_free(root);
}
