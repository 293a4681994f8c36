// The document driver: the top-level loop, table headers, the error buffer,
// the byte order mark, the size limit, and what the hooks see.
#include "alloc_hooks.h"
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace toml::internal;
using test_support::alloc_recorder;
using test_support::doc_case;
using test_support::dump_tree;
using test_support::expect_cases;
using test_support::parse_to_dump;

namespace {} // namespace

TEST(DocumentDriver, BuildsTheTreeOfEachLineKind) {
  // In the dumps, ~ marks a table that exists only as a step of a header path and ! marks an
  // inline table. In [a.b.x], a and b carry the ~ while x, the target, does not. A header path
  // through an array of tables goes on in its last element, so each [[a.b]] lands in the newest a.
  expect_cases({
      {"", "{}"},
      {"\n\n# only a comment\n   \n", "{}"},
      {"a = 1", "{a=1}"},
      {"a = 1 # c", "{a=1}"},
      {"a = 1\r\n\r\nb = 2\r\n", "{a=1, b=2}"},
      {"a = 1\n[t]\nb = 2\n[u]\nc = 3", "{a=1, t={b=2}, u={c=3}}"},
      {"[a.b.x]\nk = 1", "{a=~{b=~{x={k=1}}}}"},
      {"[a] # comment\nx = 1", "{a={x=1}}"},
      {"[ a . b ]", "{a=~{b={}}}"},
      {"[\"a.b\"]\nx = 1", "{\"a.b\"={x=1}}"},
      {"['a'.\"b\".c]", "{a=~{b=~{c={}}}}"},
      {"[a.b.c.d.e.f.g.h.i.j]", "{a=~{b=~{c=~{d=~{e=~{f=~{g=~{h=~{i=~{j={}}}}}}}}}}}"},
      {"[[a]]\nx = 1\n[[a]]\nx = 2", "{a=[t-: __anon__={x=1}, __anon__={x=2}]}"},
      {"[[a.b]]\n[[a.b]]", "{a=~{b=[t-: __anon__={}, __anon__={}]}}"},
      {"[[a]]\n[[a.b]]\n[[a]]\n[[a.b]]\n[[a.b]]",
       "{a=[t-: __anon__={b=[t-: __anon__={}]}, "
       "__anon__={b=[t-: __anon__={}, __anon__={}]}]}"},
      {"[[a]] # c\n[[ a ]]", "{a=[t-: __anon__={}, __anon__={}]}"},
  });
}

// The header rules: which sequences define, re-open or refuse a table.
TEST(DocumentDriver, FollowsTheHeaderRules) {
  // A table made only as a path step may be defined by its own header once: [a] after [a.b] is
  // accepted, and a second [a] is refused. An inline value can also fill such a step: with [x.a.b]
  // first, a = {c = 1} under [x] joins b and then counts as the definition, so a later [x.a]
  // fails. Arrays written as values accept [[a]] only when their elements are all tables, so [{x =
  // 1}] grows while [], [1] and [{}, 1] are mismatches.
  expect_cases({
      {"[a]\n[a]", "line 2: key exists"},
      {"[a.b]\n[a]", "{a={b={}}}"},
      {"[a.b]\n[a]\n[a]", "line 3: key exists"},
      {"[a]\n[a.b]", "{a={b={}}}"},
      {"[a]\n[b]\n[a.c]", "{a={c={}}, b={}}"},
      {"[[a]]\n[[a]]", "{a=[t-: __anon__={}, __anon__={}]}"},
      {"[[a]]\nx = 1\n[a.b]\ny = 2", "{a=[t-: __anon__={x=1, b={y=2}}]}"},
      {"[a]\n[[a]]", "line 2: key exists"},
      {"[[a]]\n[a]", "line 2: key exists"},
      {"a = 1\n[a]", "line 2: key exists"},
      {"a = 1\n[a.b]", "line 2: key exists"},
      {"a = 1\n[[a]]", "line 2: key exists"},
      {"a = [1]\n[[a]]", "line 2: array mismatch"},
      {"a = []\n[[a]]", "line 2: array mismatch"},
      {"a = [[1]]\n[[a]]", "line 2: array mismatch"},
      {"a = [{}, 1]\n[[a]]", "line 2: array mismatch"},
      {"a = [1]\n[a.b]", "line 2: expected a table or an array of tables in the header "
                         "path, found an array "
                         "of values"},
      {"a = []\n[a.b]", "line 2: expected a table or an array of tables in the header "
                        "path, found an empty "
                        "array"},
      {"a = [[1]]\n[a.b]", "line 2: expected a table or an array of tables in the header "
                           "path, found an array "
                           "of arrays"},
      {"a = [{}, 1]\n[x]\n[a.b]", "line 3: expected a table or an array of tables in the "
                                  "header path, found an array "
                                  "of mixed elements"},
      {"a = [{x = 1}]\n[[a]]\ny = 2", "{a=[t-: !{x=1}, __anon__={y=2}]}"},
      {"a = [{x = 1}]\n[a.b]", "{a=[t-: !{x=1, b={}}]}"},
      {"a = {x = 1}\n[a]", "line 2: key exists"},
      {"a = {x = 1}\n[a.b]", "{a=!{x=1, b={}}}"},
      {"a = {x = 1}\n[[a.b]]", "{a=!{x=1, b=[t-: __anon__={}]}}"},
      {"[x.a.b]\n[x]\na = {c = 1}", "{x={a=!{c=1, b={}}}}"},
      {"[x.a]\n[x]\na = {c = 1}", "line 3: key exists"},
      {"[x.a.b]\n[x]\na = {c = 1}\n[x.a]", "line 4: key exists"},
      {"[a.b]\nc = 1\n[a]\nb.d = 2", "{a={b={c=1, d=2}}}"},
      {"[a]\nb = {}\n[a.b.c]", "{a={b=!{c={}}}}"},
  });
}

TEST(DocumentDriver, ReportsEachFaultWithItsMessage) {
  // Where a name is due, a token such as ], . or = gives "invalid or missing key"; after a name, a
  // stray token gives "invalid key", as in [a b]. The path a to k has eleven parts, one over the
  // limit, while the ten-part path a to j is accepted in the first test.
  expect_cases({
      {"= 1", "line 1: syntax error"},
      {"]", "line 1: syntax error"},
      {"\n\n,", "line 3: syntax error"},
      {"{", "line 1: syntax error"},
      {".a = 1", "line 1: syntax error"},
      {"a = 1 b = 2", "line 1: extra chars after value"},
      {"a = [1] x", "line 1: extra chars after value"},
      {"[]", "line 1: invalid or missing key"},
      {"[a.]", "line 1: invalid or missing key"},
      {"[a.", "line 1: invalid or missing key"},
      {"[ [a]]", "line 1: invalid or missing key"},
      {"[\na]", "line 1: invalid or missing key"},
      {"[a..b]", "line 1: invalid or missing key"},
      {"[=]", "line 1: invalid or missing key"},
      {"[a b]", "line 1: invalid key"},
      {"[a", "line 1: invalid key"},
      {"[!]", "line 1: invalid key"},
      {"[a = 1]", "line 1: invalid key"},
      {"[a]]", "line 1: extra chars after ] or ]]"},
      {"[a] x", "line 1: extra chars after ] or ]]"},
      {"[[a]]x", "line 1: extra chars after ] or ]]"},
      {"[[a]]]", "line 1: extra chars after ] or ]]"},
      {"[[a]", "line 1: expects ]]"},
      {"[[a] ]", "line 1: expects ]]"},
      {"[a+b]", "line 1: bad key"},
      {"[a.\"b\nc\"]", "line 1: unterminated quote"},
      {"[\"\"\"a\nb\"\"\"]", "line 1: bad key"},
      {"[a.b.c.d.e.f.g.h.i.j.k]", "line 1: table path is too deep; max allowed is 10."},
      {"x = 1\n\n[a.b.c.d.e.f.g.h.i.j.k.l.m]",
       "line 3: table path is too deep; max allowed is 10."},
      // the header line is the line of the first key; a target's own
      // messages use the target's line
      {"[\"\"\"\\\na\"\"\" x]", "line 1: invalid key"},
      {"[[\"\"\"\\\na\"\"\"]", "line 2: expects ]]"},
      {"[t]\nv = 1\n[\"\"\"\\\nt\"\"\".v.c]", "line 4: key exists"},
      {"[t]\nv = 1\n[\"\"\"\\\nt\"\"\".v]", "line 4: key exists"},
      {"[t]\na = [1]\n[[\"\"\"\\\nt\"\"\".a]]", "line 4: array mismatch"},
  });
}

TEST(DocumentDriver, ASuccessfulParseLeavesTheEmptyTextInTheBuffer) {
  char err[16];
  // Starting from a non-empty string makes the later check prove that the parser itself wrote the
  // terminator on success, rather than the buffer happening to begin with a zero.
  std::strcpy(err, "junk");
  toml_table* root = toml_parse("a = 1", err, sizeof err);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(err, "");
  toml_free(root);
}

TEST(DocumentDriver, TheMessageIsCutToTheBufferSize) {
  char err[16];
  // A known fill makes stray writes visible: bytes the parser must not touch have to read x
  // afterwards.
  std::memset(err, 'x', sizeof err);
  EXPECT_EQ(toml_parse("a = 1\na = 2", err, 8), nullptr);
  EXPECT_STREQ(err, "line 2:");
  EXPECT_EQ(err[9], 'x');

  // The truncated message overwrote the start of the buffer, so it is filled again before the
  // sizes that must write nothing.
  std::memset(err, 'x', sizeof err);
  EXPECT_EQ(toml_parse("a = 1\na = 2", err, 0), nullptr);
  // A negative size has to act like zero. Converted to an unsigned type it would become a huge
  // length and let the message through.
  EXPECT_EQ(toml_parse("a = 1\na = 2", err, -5), nullptr);
  // Success writes too, namely the empty text, so this path also has to respect a size of zero.
  toml_free(toml_parse("a = 1", err, 0));
  for (char c : err)
    EXPECT_EQ(c, 'x');
  toml_free(toml_parse("a = 1", nullptr, 0));
}

TEST(DocumentDriver, ANullBufferIsLeftAloneWhateverItsSize) {
  // A failing and a succeeding document, each from memory and from a
  // stream; every size, since the buffer's absence alone must count.
  for (const char* doc : {"a = 1\na = 2", "a = 1", "\"\\x\" = 1"}) {
    // Size 1 leaves room for a terminator only and INT32_MAX is the largest an int can state
    // there. Code that tested the size but not the pointer would write through null for these
    // values.
    for (int size : {1, 200, INT32_MAX}) {
      SCOPED_TRACE(std::string(doc) + " size " + std::to_string(size));
      toml_table* root = toml_parse(doc, nullptr, size);
      // Of the three documents only "a = 1" parses; the others fail on a repeated key and on an
      // incomplete \x escape in a key. The release that follows therefore also runs with a null
      // root.
      EXPECT_EQ(root != nullptr, std::strcmp(doc, "a = 1") == 0);
      toml_free(root);

      // fmemopen takes a non-const pointer, hence the cast; mode "r" only reads, so the string
      // literal is not written to. The stream stays the caller's and is closed below, after the
      // parse.
      FILE* fp = fmemopen(const_cast<char*>(doc), std::strlen(doc), "r");
      ASSERT_NE(fp, nullptr);
      root = toml_parse_file(fp, nullptr, size);
      EXPECT_EQ(root != nullptr, std::strcmp(doc, "a = 1") == 0);
      toml_free(root);
      fclose(fp);
    }
  }
}

TEST(DocumentDriver, AKeyHoldingAnEscapedNulIsRefused) {
  // Cut at the NUL, such a key would collide with or pose as "admin".
  expect_cases({
      {"\"admin\\u0000.evil\" = 1", "line 1: bad key"},
      {"admin = 1\n\"admin\\u0000\" = 2", "line 2: bad key"},
      {"[\"admin\\u0000.evil\"]", "line 1: bad key"},
      {"[[a.\"admin\\U00000000\"]]", "line 1: bad key"},
      {"x = 1\na.\"admin\\u0000\".b = 1", "line 2: bad key"},
      {"\"\\U00000000\" = 1", "line 1: bad key"},
      {"\"\\x00\" = 1", "line 1: bad key"},
      {"t = {\"a\\u0000\" = 1}", "line 1: bad key"},
      // String values keep their escaped NUL as before.
      {"v = \"a\\u0000b\"", "{v=\"a\\\\u0000b\"}"},
  });
}

TEST(DocumentDriver, TheTextEndsAtItsFirstNulByte) {
  // The \0 escape ends before b because b is no octal digit. The rest, b = = =, would be a syntax
  // error if it were read, so a successful parse proves that reading stopped at the NUL.
  const char text[] = "a = 1\n\0b = = =";
  char err[200];
  toml_table* root = toml_parse(text, err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  EXPECT_EQ(dump_tree(root), "{a=1}");
  toml_free(root);
}

TEST(DocumentDriver, ALeadingByteOrderMarkIsSkipped) {
  // Some literals are split after the mark because a hex escape takes every hex digit that
  // follows: "\xBFa" would be read as one oversized escape. Before [ or a newline no split is
  // needed. The mark does not shift line numbers, and its first two bytes alone are not skipped.
  expect_cases({
      {"\xEF\xBB\xBF", "{}"},
      {"\xEF\xBB\xBF"
       "a = 1",
       "{a=1}"},
      {"\xEF\xBB\xBF[t]\nx = 1", "{t={x=1}}"},
      {"\xEF\xBB\xBF\n\nx = = 1", "line 3: syntax error"},
      // anywhere else the bytes are what they are: they start no token
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a = 1",
       "line 1: missing ="},
      {"a = 1\n\xEF\xBB\xBF"
       "b = 2",
       "line 2: missing ="},
      {"[\xEF\xBB\xBF"
       "a]",
       "line 1: invalid key"},
      {"\xEF\xBB", "line 1: missing ="},
      {"\"\xEF\xBB\xBF\" = 1", "{\"\\xEF\\xBB\\xBF\"=1}"},
  });
}

TEST(DocumentDriver, ADocumentOverTheSizeLimitIsRefused) {
  // This is INT32_MAX minus one, so the length plus a terminating byte still fits a 32-bit signed
  // int.
  EXPECT_EQ(max_document_size, size_t{2147483646});
  char err[200];
  // Passing the limit as an argument lets a tiny text reach it. "a = 1\n" is exactly 6 bytes,
  // which shows that the limit itself is still accepted.
  toml_table* root = parse_document("a = 1\n", err, sizeof err, 6);
  ASSERT_NE(root, nullptr);
  toml_free(root);

  // One more newline makes 7 bytes against a limit of 6. The message has no line prefix, unlike
  // the syntax errors.
  EXPECT_EQ(parse_document("a = 1\n\n", err, sizeof err, 6), nullptr);
  EXPECT_STREQ(err, "document too large; max allowed is 6 bytes.");

  // The length is looked for only one byte past the limit: this text has
  // no NUL byte at all.
  const char unterminated[8] = {'a', ' ', '=', ' ', '1', '2', '3', '4'};
  // With a limit of 7, the eighth byte is the last that may be examined, and it is also the last
  // of the array. An unbounded length search would run off its end.
  EXPECT_EQ(parse_document(unterminated, err, sizeof err, 7), nullptr);
  EXPECT_STREQ(err, "document too large; max allowed is 7 bytes.");
}

TEST(DocumentDriver, ElementTablesOfHeaderArraysAreAnonymous) {
  char err[200];
  toml_table* root = toml_parse("[[a]]\n[[a]]\n", err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  toml_array* a = toml_array_in(root, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(toml_array_kind(a), 't');
  EXPECT_EQ(toml_array_type(a), 0);
  // This has to stop the test on a mismatch, since the lines below use elements 0 and 1.
  ASSERT_EQ(toml_array_nelem(a), 2);
  EXPECT_STREQ(toml_table_key(toml_table_at(a, 0)), "__anon__");
  EXPECT_STREQ(toml_table_key(toml_table_at(a, 1)), "__anon__");
  toml_free(root);
}

TEST(DocumentHooks, OnePairReleasesANullPointerOnceAndFreesInOrder) {
  // The recorder must exist before the parse so that it sees the blocks being allocated as well as
  // released.
  alloc_recorder rec;
  char err[200];
  toml_table* root = toml_parse("a = 1", err, sizeof err);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(rec.null_releases(), 1);
  // Only the null one: the pair's key and value are made in its block.
  ASSERT_EQ(rec.releases().size(), 1u);
  // Dropping the parse's entries leaves the history with the releases of toml_free alone, so the
  // indexes below start at its first one.
  rec.clear_history();

  toml_free(root);
  const auto& r = rec.releases();
  // Release runs from the contents outward, the root last. The 4 extra bytes in the first block
  // are "a" and "1" with a terminator each, 2 + 2.
  ASSERT_EQ(r.size(), 3u);
  // The pair's record with its key "a" and its value "1" after it.
  EXPECT_EQ(r[0].size, sizeof(toml_keyval) + 4);
  EXPECT_EQ(r[1].size, sizeof(void*));
  // The root's record, its lists' body in the same block.
  EXPECT_EQ(r[2].size, sizeof(toml_table) + sizeof(table_body));
  EXPECT_EQ(rec.null_releases(), 0);
  EXPECT_EQ(rec.live_blocks(), 0u);
}

// The key index of a big table adds no null release and is gone after the
// parse, successful or not.
TEST(DocumentHooks, TheKeyIndexLivesOnlyDuringTheParse) {
  std::string doc;
  for (int i = 0; i < 300; i++)
    doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  alloc_recorder rec;
  char err[200];
  toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  EXPECT_EQ(rec.null_releases(), 1);
  toml_free(root);
  EXPECT_EQ(rec.live_blocks(), 0u);

  EXPECT_EQ(toml_parse((doc + "k7 = 1\n").c_str(), err, sizeof err), nullptr);
  EXPECT_STREQ(err, "line 301: key exists");
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
}

// Big tables reached through every kind of parse-time lookup: header paths,
// dotted keys, [[ ]] targets, and duplicates among them.
TEST(DocumentDriver, BigTablesAreFoundByEveryLookup) {
  // The plain and dotted keys must come before the first header, or they would belong to that
  // header's table instead of the root. The four loops give 200 lines in all.
  std::string doc;
  for (int i = 0; i < 50; i++)
    doc += "v" + std::to_string(i) + " = 1\n";
  for (int i = 0; i < 50; i++)
    doc += "d" + std::to_string(i) + ".x = 1\n";
  for (int i = 0; i < 50; i++)
    doc += "[t" + std::to_string(i) + ".s]\n";
  for (int i = 0; i < 50; i++)
    doc += "[[a" + std::to_string(i) + "]]\n";
  // [[a17]] adds a second element, which receives z and later w, since a path enters the last
  // element. [t33] defines a table that so far was only a path step.
  std::string tail = "[[a17]]\nz = 1\n[t33]\ny = 1\n[a17.w]\n[t33.s.q]\n";
  char err[200];
  toml_table* root = toml_parse((doc + tail).c_str(), err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  EXPECT_EQ(toml_table_nkval(root), 50);
  EXPECT_EQ(toml_table_narr(root), 50);
  // The 100 tables are the 50 made by the dotted d keys and the 50 t path steps; the s tables lie
  // one level deeper and are not counted here.
  EXPECT_EQ(toml_table_ntab(root), 100);
  EXPECT_EQ(dump_tree(toml_array_in(root, "a17")),
            "a17=[t-: __anon__={}, __anon__={z=1, w={}}]");
  EXPECT_EQ(dump_tree(toml_table_in(root, "t33")), "t33={y=1, s={q={}}}");
  toml_free(root);

  expect_cases({
      {doc + "[v10]", "line 201: key exists"},
      {doc + "[v10.x]", "line 201: key exists"},
      {doc + "[[v10]]", "line 201: key exists"},
      {doc + "[t10.s]", "line 201: key exists"},
      {doc + "[[t10]]", "line 201: key exists"},
      {doc + "[a10]", "line 201: key exists"},
      {doc + "[[d10]]", "line 201: key exists"},
      {doc + "[x]\n[d10]", "line 202: key exists"},
  });
}
