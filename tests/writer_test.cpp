// toml_write and toml_write_file: small trees to their exact text, values
// that no TOML text holds, every failed allocation, and the round trip of
// every valid toml-test document and of generated ones: the written text is
// valid TOML, parses to the same tree, and writes again to the same text.
#include "alloc_hooks.h"
#include "parser.h"
#include "strict.h"
#include "text_out.h"
#include "timestamp_text.h"
#include "toml.h"
#include "toml_tree.hpp"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using test_support::alloc_recorder;
using test_support::dump_tree;

namespace fs = std::filesystem;

namespace {

// The text toml_write gives for doc, or "ERROR: " and its message.
std::string written(const std::string& doc) {
  char err[200];
  toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
  if (!root) return std::string("PARSE: ") + err;
  toml_error e;
  size_t len = 0;
  char* text = toml_write(root, &len, &e);
  toml_free(root);
  if (!text) return std::string("ERROR: ") + e.message;
  std::string out(text, len);
  EXPECT_EQ(std::strlen(text), len);
  std::free(text);
  return out;
}

struct write_case {
  const char* doc;
  const char* text;
};

void expect_written(const std::vector<write_case>& cases) {
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(written(c.doc), c.text);
  }
}

} // namespace

TEST(Writer, ScalarsKeepTheirRawTextWhenTomlAllowsIt) {
  expect_written({
      {"", ""},
      {"a = 1", "a = 1\n"},
      {"hex = 0x2A\noct = 0o17\nbin = 0b101\nbig = 1_000", // prefixes and underscores
       "hex = 0x2A\noct = 0o17\nbin = 0b101\nbig = 1_000\n"},
      {"f = 6.626e-34\ng = -0.0\nh = +inf\ni = nan\nj = 1E6",
       "f = 6.626e-34\ng = -0.0\nh = +inf\ni = nan\nj = 1E6\n"},
      {"t = true\nf = false", "t = true\nf = false\n"},
      {"s = 'C:\\temp'\nb = \"a\\tb\\u00e9\"", "s = 'C:\\temp'\nb = \"a\\tb\\u00e9\"\n"},
      {"m = '''\nline\n'''\nn = \"\"\"x\\\n  y\"\"\"",
       "m = '''\nline\n'''\nn = \"\"\"x\\\n  y\"\"\"\n"},
      {"d = 1979-05-27 07:32:00Z\nl = 1979-05-27\nt = 07:32\nz = "
       "1979-05-27T00:32:00.999999-07:00",
       "d = 1979-05-27 07:32:00Z\nl = 1979-05-27\nt = 07:32\nz = "
       "1979-05-27T00:32:00.999999-07:00\n"},
      // blanks and comments around a value are not part of it
      {"a   =   1   # one\n\n\nb=2", "a = 1\nb = 2\n"},
  });
}

TEST(Writer, ValuesThatTomlRefusesAsWrittenTakeTheShortestFormOfTheirValue) {
  expect_written({
      {"a = -0x1A\nb = 0x_1F\nc = -0b11", "a = -26\nb = 31\nc = -3\n"},
      {"a = 1e_5\nb = Infinity\nc = -NaN\nd = 1.5E+0_0_1",
       "a = 1e5\nb = inf\nc = -nan\nd = 1.5E+0_0_1\n"},
      {"a = 0.1e_0\nb = 1e_0\nc = 12_3.25e_2\nd = 1_e-300",
       "a = 0.1\nb = 1.0\nc = 12325.0\nd = 1e-300\n"},
      // a fraction without digits is one of 0, which the record keeps
      {"a = 1979-05-27T07:32:00.5+05\nb = 07:32:00.\nc = 1979-05-27 07:32:00.120-07",
       "a = 1979-05-27T07:32:00.5+05:00\nb = 07:32:00.0\nc = "
       "1979-05-27T07:32:00.12-07:00\n"},
      // a lone carriage return, which only an escape may write
      {R"(a = """x)"
       "\r"
       R"(y"\\""")"
       "\nb = '''\rq'''",
       R"(a = "x\ry\"\\")"
       "\nb = \"\\rq\"\n"},
  });
}

TEST(Writer, KeysAreBareWhenTheyCanBeAndBasicStringsElse) {
  expect_written({
      {"A-z_0 = 1", "A-z_0 = 1\n"},
      {"\"\" = 1\n'a b' = 2\n\"é\" = 3\n'a.b' = 4",
       "\"\" = 1\n\"a b\" = 2\n\"é\" = 3\n\"a.b\" = 4\n"},
      {"\"q\\\"\\\\\\t\\u0001\" = 1", "\"q\\\"\\\\\t\\u0001\" = 1\n"},
      {"['x y'.\"z\"]\n'1.5' = 1", "[\"x y\".z]\n\"1.5\" = 1\n"},
  });
}

// A string is quoted a word at a time while its bytes stand as they are and
// byte by byte else: every byte below 0x80, and a two-byte character, at
// every place of strings shorter and longer than a word, with and without
// an apostrophe after them, comes out as the byte-by-byte rule has it, and
// reads back as the string.
TEST(Writer, EveryByteAtEveryPlaceOfAStringIsQuotedByTheRule) {
  auto escape = [](unsigned char c) -> std::string {
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: break;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      char hex[7];
      std::snprintf(hex, sizeof hex, "\\u%04X", c);
      return hex;
    }
    return std::string(1, static_cast<char>(c));
  };
  auto expected = [&](const std::string& s) {
    bool needs_escape = false, literal_ok = true;
    std::string basic = "\"";
    for (char c : s) {
      auto b = static_cast<unsigned char>(c);
      std::string e = b < 0x80 ? escape(b) : std::string(1, c);
      needs_escape |= e.size() != 1;
      literal_ok &= c != '\'' && ((b >= 0x20 || c == '\t') && b != 0x7F);
      basic += e;
    }
    return needs_escape && literal_ok ? "'" + s + "'" : basic + "\"";
  };
  std::vector<std::string> pieces;
  for (int b = 0; b < 0x80; b++)
    pieces.push_back(std::string(1, static_cast<char>(b)));
  pieces.push_back("\xC3\xA9");
  for (size_t len : {1, 7, 8, 9, 15, 16, 17, 24})
    for (size_t at = 0; at < len; at++)
      for (const std::string& piece : pieces)
        for (const char* tail : {"", "'"}) {
          // An apostrophe after it rules the literal form out.
          std::string s(len, 'x');
          s.replace(at, 1, piece);
          s += tail;
          size_t n = 0;
          toml_error e;
          char* text = toml_format_string(s.data(), s.size(), &n, &e);
          ASSERT_NE(text, nullptr) << e.message;
          const std::string got(text, n);
          toml_release(text);
          ASSERT_EQ(got, expected(s)) << "length " << len << ", byte " << at;
          std::string doc = "a = " + got;
          toml_table* root = toml_parse(doc.c_str(), nullptr, 0);
          ASSERT_NE(root, nullptr) << doc;
          char* back = nullptr;
          int back_len = 0;
          ASSERT_EQ(toml_rtos_len(toml_raw_in(root, "a"), &back, &back_len), 0) << doc;
          EXPECT_EQ(std::string(back, static_cast<size_t>(back_len)), s) << doc;
          toml_release(back);
          toml_free(root);
        }
}

TEST(Writer, TablesKeepHowTheyWereMade) {
  expect_written({
      // pairs and inline values first, then the sections, each in order
      // sections below the table that holds them
      {"[a]\nx = 1\n[b]\ny = 2\n[a.c]\nz = 3",
       "[a]\nx = 1\n\n[a.c]\nz = 3\n\n[b]\ny = 2\n"},
      // an empty table keeps its header; a table made by a path gets none
      {"[e]\n[p.q.r]\nv = 1", "[e]\n\n[p.q.r]\nv = 1\n"},
      {"[p]\n[p.q]", "[p]\n\n[p.q]\n"},
      // dotted keys stay dotted, beside other entries in document order
      {"a.b.c = 1\nd = 2\na.e = 3", "a.b.c = 1\na.e = 3\nd = 2\n"},
      {"[t]\nx.y = 1\nx.z = [1]", "[t]\nx.y = 1\nx.z = [1]\n"},
      // inline tables stay inline, with their dotted keys inside
      {"it = { p = 1, q = { r = 2 }, s.t = 3 }\ne = {}",
       "it = { p = 1, q = { r = 2 }, s.t = 3 }\ne = {}\n"},
      // a header that the lenient default lets extend an inline table
      {"x = { a = 1 }\n[x.b]\nc = 2", "x = { a = 1 }\n\n[x.b]\nc = 2\n"},
  });
}

TEST(Writer, ArraysOfTablesKeepTheirForm) {
  expect_written({
      {"[[f]]\nn = 1\n[f.p]\nc = 2\n[[f.v]]\nm = 3\n[[f]]\nn = 4\n[[f]]",
       "[[f]]\nn = 1\n\n[f.p]\nc = 2\n\n[[f.v]]\nm = 3\n\n[[f]]\nn = 4\n\n[[f]]\n"},
      {"a = [{ x = 1 }, { y.z = 2 }, {}]", "a = [{ x = 1 }, { y.z = 2 }, {}]\n"},
      {"a = [1, [2, 'x'], { b = [] }, []]", "a = [1, [2, 'x'], { b = [] }, []]\n"},
      {"[t]\na = []\n[[t.r]]\n[[t.r]]\nk = 1",
       "[t]\na = []\n\n[[t.r]]\n\n[[t.r]]\nk = 1\n"},
      // inline elements, then elements that [[headers]] appended
      {"a = [{ x = 1 }]\n[[a]]\ny = 2", "a = [{ x = 1 }]\n\n[[a]]\ny = 2\n"},
  });
}

namespace {

struct unwritable_case {
  const char* doc;
  const char* message;
  int line, column;
  const char* key;
};

} // namespace

TEST(Writer, AValueOrKeyThatNoTomlTextHoldsFailsWithItsPlaceAndWritesNothing) {
  const unwritable_case cases[] = {
      {"a = tru", "line 1: value of key 'a' is not valid TOML", 1, 1, "a"},
      //           ^
      {"x = 1\n[s]\n  port = 08080", "line 3: value of key 's.port' is not valid TOML", 3,
       3, "s.port"},
      //             ^
      {"p = [1, 2, abc]", "line 1: value of key 'p[2]' is not valid TOML", 1, 12, "p[2]"},
      //                ^
      {"[[u]]\n[[u]]\nv.'w x' = { y = [[1, 1979-13-01]] }",
       "line 3: value of key 'u[1].v.\"w x\".y[0][1]' is not valid TOML", 3, 22,
       "u[1].v.\"w x\".y[0][1]"},
      {"n = 99999999999999999999", "line 1: value of key 'n' is not valid TOML", 1, 1,
       "n"},
      {"s = \"\xff\"", "line 1: value of key 's' is not valid TOML", 1, 1, "s"},
      {"d = 1979-05-27T25:00:00", "line 1: value of key 'd' is not valid TOML", 1, 1,
       "d"},
      {"t = 07:32:00Z", "line 1: value of key 't' is not valid TOML", 1, 1, "t"},
      {"[t]\n\"k\xc3\" = 1", "line 2: key 't.\"k?\"' is not valid TOML", 2, 1,
       "t.\"k?\""},
  };
  for (const unwritable_case& c : cases) {
    SCOPED_TRACE(c.doc);
    char errbuf[200];
    toml_table* root = toml_parse(c.doc, errbuf, sizeof errbuf);
    ASSERT_NE(root, nullptr) << errbuf;
    toml_error err;
    size_t len = 7;
    EXPECT_EQ(toml_write(root, &len, &err), nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(err.code, TOML_ERR_UNWRITABLE);
    EXPECT_STREQ(err.message, c.message);
    EXPECT_EQ(err.line, c.line);
    EXPECT_EQ(err.column, c.column);
    EXPECT_STREQ(err.key, c.key);
    EXPECT_STREQ(err.excerpt, "");

    // The stream gets nothing.
    FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(toml_write_file(root, fp, &err), -1);
    EXPECT_EQ(err.code, TOML_ERR_UNWRITABLE);
    EXPECT_STREQ(err.message, c.message);
    EXPECT_EQ(std::ftell(fp), 0);
    std::fclose(fp);
    toml_free(root);
  }
}

TEST(Writer, ANullTableIsAnEmptyDocumentAndANullErrorRecordIsAllowed) {
  size_t len = 9;
  char* text = toml_write(nullptr, &len, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(len, 0u);
  std::free(text);

  toml_table* root = toml_parse("a = tru", nullptr, 0);
  EXPECT_EQ(toml_write(root, nullptr, nullptr), nullptr);
  EXPECT_EQ(toml_write_file(root, stdout, nullptr), -1);
  toml_free(root);
}

TEST(WriterFile, WritesTheTextAndReportsItsStreamsFailures) {
  char errbuf[200];
  toml_table* root = toml_parse("[a]\nb = 1", errbuf, sizeof errbuf);
  ASSERT_NE(root, nullptr);
  toml_error err;

  FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(toml_write_file(root, fp, &err), 0);
  EXPECT_EQ(err.code, TOML_OK);
  EXPECT_STREQ(err.message, "");
  std::rewind(fp);
  char buf[64] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, fp), 10u);
  EXPECT_STREQ(buf, "[a]\nb = 1\n");
  std::fclose(fp);

  EXPECT_EQ(toml_write_file(root, nullptr, &err), -1);
  EXPECT_EQ(err.code, TOML_ERR_ARGUMENT);
  EXPECT_STREQ(err.message, "no stream");

  // A stream open for reading only takes no bytes.
  fp = std::fopen("/dev/null", "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(toml_write_file(root, fp, &err), -1);
  EXPECT_EQ(err.code, TOML_ERR_WRITE);
  EXPECT_STREQ(err.message, std::strerror(EBADF));
  std::fclose(fp);
  toml_free(root);
}

// ---- Allocation failures ----------------------------------------------------

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Documents that reach every allocation of the writer: the text's growth
// (past 256 bytes and its doublings), the paths of headers, messages and
// dotted keys, and a string decoded to be quoted again.
std::vector<std::string> sweep_documents() {
  std::vector<std::string> docs;
  for (const auto& e : fs::directory_iterator(TOML_TEST_DATA_DIR "/corpus"))
    if (e.path().extension() == ".toml") docs.push_back(read_file(e.path()));
  docs.push_back(
      "a.b.c = \"\"\"x\ry\"\"\"\n[[t.u]]\nv = { w.x = [1, { y = \"\\u0001\" }] }\n"
      "s = \"" +
      std::string(1000, 'q') + "\"\n");
  return docs;
}

} // namespace

TEST(WriterAllocationSweep, EveryFailedAllocationIsReportedAndLeavesNothing) {
  int swept = 0;
  for (const std::string& doc : sweep_documents()) {
    SCOPED_TRACE(doc.substr(0, 80));
    char errbuf[200];
    toml_table* root = toml_parse(doc.c_str(), errbuf, sizeof errbuf);
    ASSERT_NE(root, nullptr) << errbuf;
    size_t len = 0;
    char* expected_block = toml_write(root, &len, nullptr);
    if (!expected_block) { // the corpus holds values with no TOML form
      toml_free(root);
      continue;
    }
    swept++;
    std::string expected(expected_block, len);
    std::free(expected_block);
    // The text's first block as toml_write guesses it from the document,
    // and of 256 bytes, from which the text grows.
    for (size_t room : {size_t{0}, size_t{256}})
      for (bool persistent : {false, true}) {
        for (long n = 1;; n++) {
          SCOPED_TRACE("first room " + std::to_string(room) + ", failing allocation " +
                       std::to_string(n));
          toml_error err;
          char* text;
          {
            alloc_recorder rec;
            rec.fail_nth(n, persistent);
            toml::internal::write_sizes sizes;
            sizes.first_room = room;
            text = room ? toml::internal::write_tree(root, &len, &err, sizes)
                        : toml_write(root, &len, &err);
            if (text) {
              EXPECT_EQ(rec.failures(), 0);
              EXPECT_EQ(std::string(text, len), expected);
              alloc_recorder::hook_free(text);
            } else {
              EXPECT_GE(rec.failures(), 1);
              EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
              EXPECT_STREQ(err.message, "out of memory");
              EXPECT_EQ(len, 0u);
            }
            EXPECT_EQ(rec.live_blocks(), 0u);
            EXPECT_EQ(rec.bad_releases(), 0);
          }
          if (text || ::testing::Test::HasFailure()) break;
        }
      }
    // The stream form, which adds no allocation of its own, writes nothing.
    for (long n = 1;; n++) {
      FILE* fp = std::tmpfile();
      ASSERT_NE(fp, nullptr);
      int status;
      {
        alloc_recorder rec;
        rec.fail_nth(n);
        toml_error err;
        status = toml_write_file(root, fp, &err);
        if (status != 0) {
          EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
          EXPECT_EQ(std::ftell(fp), 0);
        }
        EXPECT_EQ(rec.live_blocks(), 0u);
      }
      std::fclose(fp);
      if (status == 0 || ::testing::Test::HasFailure()) break;
    }
    toml_free(root);
  }
  EXPECT_GE(swept, 8);
}

// ---- The room of the text ----------------------------------------------------

// The text is the same whatever room its first block has: more than it
// needs, just its length (the NUL then grows it) and less, from 256 bytes
// up; for documents whose text is shorter than the guess toml_write makes
// from their length, and for one whose text is longer (a space after each
// ',' of a long array), which grows from the guess. So it is whatever the
// step in which the block's pages are made ahead of it: a byte, about a
// page, a third of the text, more than the block.
TEST(WriterRoom, TheTextIsTheSameWhateverRoomItsFirstBlockHas) {
  std::vector<std::string> docs = sweep_documents();
  std::string compact = "a=[1";
  for (int i = 1; i < 2000; i++)
    compact += ",1";
  compact += "]\nb={c=1,d=[2,3]}\n";
  docs.push_back(compact);
  for (const std::string& doc : docs) {
    SCOPED_TRACE(doc.substr(0, 80));
    toml_table* root = toml_parse(doc.c_str(), nullptr, 0);
    ASSERT_NE(root, nullptr);
    size_t len = 0;
    char* block = toml_write(root, &len, nullptr);
    if (!block) { // the corpus holds values with no TOML form
      toml_free(root);
      continue;
    }
    const std::string expected(block, len);
    std::free(block);
    if (doc == compact) {
      EXPECT_GT(len, doc.size() + doc.size() / 4 + 256);
    }
    for (size_t room : {size_t{1}, size_t{255}, size_t{256}, size_t{257}, len - 1, len,
                        len + 1, len + 2, 2 * len})
      for (size_t step :
           {size_t{0}, size_t{1}, size_t{4095}, size_t{4097}, len / 3, SIZE_MAX}) {
        SCOPED_TRACE("first room " + std::to_string(room) + ", pages ahead " +
                     std::to_string(step));
        toml::internal::write_sizes sizes;
        sizes.first_room = room;
        sizes.pages_ahead = step;
        toml_error err;
        size_t n = 0;
        char* text = toml::internal::write_tree(root, &n, &err, sizes);
        ASSERT_NE(text, nullptr) << err.message;
        EXPECT_EQ(std::string(text, n), expected);
        std::free(text);
      }
    toml_free(root);
  }
}

// ---- The quick judge of raw texts ---------------------------------------------

namespace {

// Whether TOML 1.1 takes raw as it stands, as the writer asks strict mode.
bool strict_takes(const std::string& raw) {
  toml::internal::strict_fault f;
  return toml::internal::strict_check_scalar(raw, toml::internal::toml_version::v1_1,
                                             &f) == 0;
}

// Whether the quick judge takes raw; when it does, it gives raw's whole
// length, and strict mode takes raw too, so that the writer's text is the
// one that the full judge would have written.
bool quick_takes(const std::string& raw) {
  size_t n = toml::internal::quick_scalar_length(raw.c_str());
  if (n == toml::internal::not_quick) return false;
  EXPECT_EQ(n, raw.size()) << raw;
  EXPECT_TRUE(strict_takes(raw)) << "quick judge took " << raw;
  return true;
}

} // namespace

// The quick judge takes the common forms up to the edge of what TOML holds
// and leaves the rest to strict mode: past an edge it takes nothing.
TEST(WriterQuickJudge, TakesTheCommonFormsToTheirEdgesAndNothingPast) {
  struct judge_case {
    std::string raw;
    bool quick;
  };
  const judge_case cases[] = {
      // strings: printable ASCII, tabs, the other quote, letter escapes, UTF-8
      {R"("")", true},
      {R"('')", true},
      {"\"a\tb 'c' \\\"\\\\ \\b\\t\\n\\f\\r\\e\"", true},
      {R"('C:\x "y"')", true},
      {"\"\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xf0\x90\x80\x80 "
       "\xf4\x8f\xbf\xbf\"",
       true},
      // escapes of a code point: no surrogate, nothing past U+10FFFF
      {R"("\u00e9\U0001F600\x41")", true},
      {R"("\uD7FF\uE000\U0010FFFF\xff\u0000")", true},
      {R"("\uD800")", false},
      {R"("\uDFFF")", false},
      {R"("\U00110000")", false},
      {R"("\UFFFFFFFF")", false},
      {R"("\u00e")", false},
      {R"("\U0001F60")", false},
      {R"("\x4")", false},
      {R"("\uZZZZ")", false},
      {R"("\u)", false},
      {R"("\q")", false},
      {R"("a\")", false},
      // multi-line forms: line breaks, runs of quotes, a backslash that ends
      // a line
      {R"("""""")", true},
      {R"('''''')", true},
      {"\"\"\"a\nb\r\nc\t\\n\"\"\"", true},
      {R"("""a""b""")", true},
      {R"("""a"""")", true},
      {R"("""a""""")", true},
      {R"("""a"""""")", false},
      {R"('''a''''')", true},
      {R"('''a'''''')", false},
      {R"('''C:\x''')", true},
      {"\"\"\"a\\\n  b\"\"\"", true},
      {"\"\"\"a\\ \t\n b\"\"\"", true},
      {"\"\"\"a\\\r\nb\"\"\"", true},
      {"\"\"\"a\\  b\"\"\"", false},
      {"\"\"\"a\\\rb\"\"\"", false},
      {"\"\"\"a\\\"\"\"", false}, // the escaped quote is content
      {"'''a\rb'''", false},
      {"'''a\x01'''", false},
      {R"("""\u00e9\U0001F600""")", true},
      {R"("""\uDABC""")", false},
      {R"("""a"""x)", false},
      {R"("""a)", false},
      {R"(""")", false},
      {R"("a"b")", false},
      {R"("a)", false},
      {R"('a)", false},
      {"\"a\x01\"", false},
      {"\"a\x7f\"", false},
      {"'a\nb'", false},
      {"\"\xc1\xbf\"", false}, // overlong
      {"\"\xe0\x9f\xbf\"", false},
      {"\"\xed\xa0\x80\"", false},     // a surrogate
      {"\"\xf4\x90\x80\x80\"", false}, // above U+10FFFF
      {"\"\xf5\x80\x80\x80\"", false},
      {"\"\x80\"", false},
      {"\"\xe2\x82\"", false}, // cut short by the quote
      {"\"\xe2\x82", false},
      // booleans
      {"true", true},
      {"false", true},
      {"tru", false},
      {"truex", false},
      {"fals", false},
      // decimal integers: at most 18 digits; underscores between digits
      {"0", true},
      {"-0", true},
      {"+7", true},
      {"123456789012345678", true},
      {"-1_2_3", true},
      {"1234567890123456789", false},
      {"01", false},
      {"0_1", false},
      {"1__2", false},
      {"1_", false},
      {"_1", false},
      {"+", false},
      {"", false},
      {"1x", false},
      // radix prefixes: up to 15, 20 and 61 digits
      {"0x7FF_FFFF_FFFF_FFFF", true},
      {"0xdeadBEEF", true},
      {"0x7FFF_FFFF_FFFF_FFFF", false},
      {"0o77777777777777777777", true},
      {"0o777777777777777777777", false},
      {"0b" + std::string(61, '1'), true},
      {"0b" + std::string(62, '1'), false},
      {"0x_1", false},
      {"0x1_", false},
      {"0x", false},
      {"0xg", false},
      {"0o8", false},
      {"0b2", false},
      {"0X1", false},
      {"+0x1", false},
      // floats: an order of magnitude of at most 308
      {"1.5", true},
      {"-0.0", true},
      {"6E11", true},
      {"958_957.7", true},
      {"1e-3", true},
      {"1e+307", true},
      {"1e308", false}, // the largest double is near: strict mode judges it
      {"1_0e307", false},
      {"1e309", false},
      {"1e-9999", true},
      {"1e-10000", false},
      {std::string(300, '9') + "e8", true},
      {std::string(300, '9') + "e9", false},
      {"1.", false},
      {".5", false},
      {"1._5", false},
      {"1e", false},
      {"1e_5", false},
      {"1.5e+", false},
      {"00.5", false},
      {"1.2.3", false},
      {"inf", true},
      {"+inf", true},
      {"-nan", true},
      {"Inf", false},
      {"infinity", false},
      {"in", false},
      {"na", false},
      // dates and times: each field in its range
      {"1979-05-27", true},
      {"2024-02-29", true},
      {"2000-02-29", true},
      {"1900-02-29", false},
      {"2023-02-29", false},
      {"2023-04-31", false},
      {"2023-12-31", true},
      {"2023-13-01", false},
      {"2023-00-01", false},
      {"2023-01-00", false},
      {"2023-1-01", false},
      {"2023-01-1", false},
      {"2023-01", false},
      {"2023-", false},
      {"20231-01-01", false},
      {"1979-05-27T07:32:00Z", true},
      {"1979-05-27t07:32:00z", true},
      {"1979-05-27 07:32:00.999999-07:00", true},
      {"1979-05-27T23:59:60+23:59", true},
      {"1979-05-27T07:32", true},
      {"1979-05-27T07:32Z", true},
      {"1979-05-27T24:00:00", false},
      {"1979-05-27T07:60:00", false},
      {"1979-05-27T07:32:61", false},
      {"1979-05-27T07:32:00+24:00", false},
      {"1979-05-27T07:32:00+05:60", false},
      {"1979-05-27T07:32:00+05", false},
      {"1979-05-27T07:32:00.", false},
      {"1979-05-27T07:32.5", false},
      {"1979-05-27X07:32:00", false},
      {"1979-05-27T", false},
      {"1979-05-27T7:32:00", false},
      {"07:32:00", true},
      {"07:32", true},
      {"07:32:00.5", true},
      {"07:32:00Z", false},
      {"07:32:00+01:00", false},
      {"7:32:00", false},
      {"07:3", false},
      {"07:", false},
  };
  for (const judge_case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(quick_takes(c.raw), c.quick);
  }
}

// Texts made of the pieces the judge reads, and the common forms with one
// byte changed, a piece inserted or a byte dropped: whatever the quick
// judge takes, strict mode takes too.
TEST(WriterQuickJudge, TakesNothingThatStrictModeRefuses) {
  // Single bytes, and sequences of a few: UTF-8 (a surrogate's too) and
  // the openings of escapes.
  const std::string bytes = "0123569_.eE-+:TZ xobfinautrUDF\"'\\\t\n\x01\x7f\x82\xe2";
  const char* const sequences[] = {
      "", "\xc3\xa9", "\xf0\x9f\x99\x82", "\xed\xa0\x80", "\\u", "\\U", "\\x", "00"};
  const char* const forms[] = {"\"abc\\n\xc3\xa9\\u00e9\\U0001F600\\x41\"",
                               "'a\\b'",
                               "\"\"\"a\\\n  \"b\r\n\"\"\"",
                               "'''x''y\n'''",
                               "true",
                               "false",
                               "-1_234",
                               "0x1F_ff",
                               "0o17",
                               "0b101",
                               "6.02e+23",
                               "-0.5E-3",
                               "+inf",
                               "nan",
                               "1979-05-27T07:32:00.5-07:00",
                               "2024-02-29 23:59:60Z",
                               "07:32:00",
                               "07:32"};
  std::mt19937 rng(2027);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto piece = [&] {
    return pick(4) ? std::string(1, bytes[pick(bytes.size())])
                   : std::string(sequences[pick(std::size(sequences))]);
  };
  int taken = 0;
  for (int round = 0; round < 200000 && !::testing::Test::HasFailure(); round++) {
    std::string raw;
    if (round % 2) {
      for (size_t k = 0, n = 1 + pick(8); k < n; k++)
        raw += piece();
    } else {
      raw = forms[pick(std::size(forms))];
      size_t at = pick(raw.size());
      switch (pick(3)) {
      case 0: raw.insert(at, piece()); break;
      case 1: raw.erase(at, 1); break;
      default: raw.replace(at, 1, piece()); break;
      }
    }
    SCOPED_TRACE(raw);
    if (quick_takes(raw)) taken++;
  }
  EXPECT_GT(taken, 1000);
}

// ---- The round trip ---------------------------------------------------------

namespace {

struct round_trip_count {
  int documents = 0;
  int unwritable = 0;
  int unparsed = 0;
  int not_strict = 0; // written texts that strict mode refuses
};

// doc parses; its text parses and writes again to the same text, and is
// valid TOML unless the tree has a form that only the lenient default
// makes. When doc is valid TOML, its text is valid too and parses to the
// same tree, and the writer never refuses it. A document that the writer
// refuses is counted.
void expect_round_trip(const std::string& doc, bool valid, round_trip_count& count) {
  toml_error err;
  toml_table* root = toml_parse_ex(doc.data(), doc.size(), nullptr, &err);
  if (!root) {
    count.unparsed++;
    return;
  }
  count.documents++;
  std::string tree = dump_tree(root);
  size_t len = 0;
  char* block = toml_write(root, &len, &err);
  toml_free(root);
  if (!block) {
    count.unwritable++;
    EXPECT_EQ(err.code, TOML_ERR_UNWRITABLE) << err.message;
    EXPECT_FALSE(valid) << "a valid document the writer refuses: " << err.message;
    return;
  }
  std::string text(block, len);
  std::free(block);
  SCOPED_TRACE("written:\n" + text);

  toml_table* again = toml_parse_ex(text.data(), text.size(), nullptr, &err);
  ASSERT_NE(again, nullptr) << err.message;
  // A raw text that TOML refuses comes back in another form.
  if (valid) {
    EXPECT_EQ(dump_tree(again), tree);
  }
  block = toml_write(again, &len, &err);
  toml_free(again);
  ASSERT_NE(block, nullptr) << err.message;
  EXPECT_EQ(std::string(block, len), text);
  std::free(block);

  toml_options strict{};
  strict.strict = 1;
  toml_table* checked = toml_parse_ex(text.data(), text.size(), &strict, &err);
  if (!checked) count.not_strict++;
  if (valid) {
    EXPECT_NE(checked, nullptr) << "not valid TOML: " << err.message;
  }
  toml_free(checked);
}

const fs::path suite_dir = TOML_TEST_SUITE_DIR;

std::vector<std::string> suite_cases(const char* list, const char* group) {
  std::vector<std::string> names;
  std::ifstream in(suite_dir / list);
  std::string line;
  std::string prefix = std::string(group) + "/";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0 && line.size() > 5 &&
        line.compare(line.size() - 5, 5, ".toml") == 0)
      names.push_back(line);
  return names;
}

} // namespace

TEST(WriterRoundTrip, EveryValidTomlTestDocumentComesBackTheSame) {
  if (!fs::is_regular_file(suite_dir / "files-toml-1.1.0"))
    GTEST_SKIP() << "toml-test cases not found in " << suite_dir;
  for (const char* list : {"files-toml-1.0.0", "files-toml-1.1.0"}) {
    round_trip_count count;
    for (const std::string& name : suite_cases(list, "valid")) {
      SCOPED_TRACE(name);
      expect_round_trip(read_file(suite_dir / name), true, count);
    }
    EXPECT_GT(count.documents, 100);
    std::printf("%s: %d valid documents written back, %d unwritable, %d not read\n", list,
                count.documents, count.unwritable, count.unparsed);
  }
}

// The invalid cases that the lenient default reads are trees too: each is
// written back stably, or refused as unwritable.
TEST(WriterRoundTrip, InvalidTomlTestDocumentsThatParseAreWrittenStablyOrRefused) {
  if (!fs::is_regular_file(suite_dir / "files-toml-1.1.0"))
    GTEST_SKIP() << "toml-test cases not found in " << suite_dir;
  round_trip_count count;
  for (const std::string& name : suite_cases("files-toml-1.1.0", "invalid")) {
    SCOPED_TRACE(name);
    expect_round_trip(read_file(suite_dir / name), false, count);
  }
  std::printf(
      "invalid documents: %d parse, of which %d are unwritable and %d are written "
      "as text that strict mode refuses; %d do not parse\n",
      count.documents, count.unwritable, count.not_strict, count.unparsed);
}

namespace {

// Random valid documents of the shapes the writer tells apart: sections,
// implicit tables, dotted keys, inline tables and arrays of them, arrays of
// tables with subtables, quoted keys, and every sort of scalar.
class document_maker {
public:
  explicit document_maker(uint32_t seed) : rng_(seed) {}

  std::string document() {
    std::string doc = pairs(pick(0, 4), 0);
    std::vector<std::string> paths;
    for (int i = 0, n = pick(0, 6); i < n; i++) {
      std::string path = key();
      for (int d = pick(0, 2); d > 0; d--)
        path += "." + key();
      if (pick(0, 2) == 0) {
        doc += "[[" + path + "]]\n" + pairs(pick(0, 3), 1);
        if (pick(0, 1))
          doc += "[" + path + ".sub" + std::to_string(i) + "]\n" + pairs(1, 1);
      } else {
        doc += "[" + path + "]\n" + pairs(pick(0, 3), 1);
      }
    }
    return doc;
  }

private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Fresh keys, so that no key is defined twice.
  std::string key() {
    static const char* const forms[] = {"k", "\"q k\"", "'l.k'", "\"é\"", "K-_"};
    std::string k = forms[pick(0, 4)];
    std::string n = std::to_string(serial_++);
    return k[0] == '"' || k[0] == '\'' ? k.insert(1, n) : k + n;
  }

  std::string scalar() {
    switch (pick(0, 11)) {
    case 0: return std::to_string(pick(-1000, 1000));
    case 1: return "0x" + std::to_string(pick(10, 99)) + "_AB";
    case 2: return "6.626e-34";
    case 3: return pick(0, 1) ? "true" : "false";
    case 4: return "\"t\\tq\\\" \\u00e9\"";
    case 5: return "'C:\\path'";
    case 6: return "\"\"\"multi\nline\"\"\"";
    case 7: return "1979-05-27T07:32:00.999-07:00";
    case 8: return "1979-05-27 07:32:00";
    case 9: return "07:32:00";
    case 10: return "-inf";
    default: return "1_000.5";
    }
  }

  std::string value(int depth) {
    int sort = depth > 3 ? 0 : pick(0, 5);
    if (sort == 4) { // an inline table
      std::string out = "{";
      for (int i = 0, n = pick(0, 3); i < n; i++)
        out += (i ? ", " : " ") + dotted() + " = " + value(depth + 1);
      return out + (out.size() > 1 ? " }" : "}");
    }
    if (sort == 5) { // an array
      std::string out = "[";
      for (int i = 0, n = pick(0, 3); i < n; i++)
        out += (i ? ", " : "") + value(depth + 1);
      return out + "]";
    }
    return scalar();
  }

  std::string dotted() {
    std::string k = key();
    for (int d = pick(0, 3) == 0 ? pick(1, 2) : 0; d > 0; d--)
      k += "." + key();
    return k;
  }

  std::string pairs(int n, int depth) {
    std::string out;
    for (int i = 0; i < n; i++)
      out += dotted() + " = " + value(depth) + "\n";
    return out;
  }

  std::mt19937 rng_;
  int serial_ = 0;
};

} // namespace

TEST(WriterRoundTrip, GeneratedDocumentsComeBackTheSame) {
  round_trip_count count;
  for (uint32_t seed = 1; seed <= 2000; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    document_maker maker(seed);
    std::string doc = maker.document();
    SCOPED_TRACE(doc);
    expect_round_trip(doc, true, count);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(count.documents, 2000);
}

// ---- C++ ----------------------------------------------------------------------

TEST(WriterCpp, ToTomlAndTheStreamOperatorWriteTheTreeOrNothing) {
  toml_tree::parse_result r = toml_tree::parse("[s]\nport = 0x1F90\n");
  ASSERT_TRUE(r) << r.error;
  toml_tree::write_result w = r.doc.to_toml();
  ASSERT_TRUE(w);
  EXPECT_EQ(w.text, "[s]\nport = 0x1F90\n");
  EXPECT_EQ(w.error, "");
  EXPECT_EQ(r.doc.root().get_table("s").to_toml().text, "port = 0x1F90\n");
  EXPECT_EQ(toml_tree::table().to_toml().text, "");

  std::ostringstream out;
  out << r.doc << r.doc.root().get_table("s");
  EXPECT_EQ(out.str(), "[s]\nport = 0x1F90\nport = 0x1F90\n");

  toml_tree::parse_result bad =
      toml_tree::parse("a = 1\nb = tru\n", toml_tree::lenient_options());
  ASSERT_TRUE(bad);
  w = bad.doc.to_toml();
  EXPECT_FALSE(w);
  EXPECT_EQ(w.text, "");
  EXPECT_EQ(w.error, "line 2: value of key 'b' is not valid TOML");
  EXPECT_EQ(w.detail.code, TOML_ERR_UNWRITABLE);
  std::ostringstream none;
  none << bad.doc;
  EXPECT_TRUE(none.fail());
  EXPECT_EQ(none.str(), "");
}

// ---- Timestamps that a change sets ------------------------------------------

namespace {

constexpr int unset = INT_MIN;

struct timestamp_case {
  int year, month, day, hour, minute, second, millisec;
  const char* zone; // null: unset
  const char* text; // the raw text set, or null when the record is refused
};

toml_timestamp record_of(const timestamp_case& c) {
  toml_timestamp ts{};
  auto part = [](int v, int& store, int*& to) {
    if (v == unset) return;
    store = v;
    to = &store;
  };
  part(c.year, ts.store.year, ts.year);
  part(c.month, ts.store.month, ts.month);
  part(c.day, ts.store.day, ts.day);
  part(c.hour, ts.store.hour, ts.hour);
  part(c.minute, ts.store.minute, ts.minute);
  part(c.second, ts.store.second, ts.second);
  part(c.millisec, ts.store.millisec, ts.millisec);
  if (c.zone) {
    std::snprintf(ts.store.z, sizeof ts.store.z, "%s", c.zone);
    ts.z = ts.store.z;
  }
  return ts;
}

// The parts of a record, as text: "Y1979 M5 D27 h- m- s- f- -".
std::string parts_of(const toml_timestamp& ts) {
  return test_support::timestamp_text(ts, test_support::zone_form::set);
}

// What the text of a record reads back as: the same parts, but that a
// time without seconds reads back with second 0, and a zone in its full
// form (Z, +05:00).
std::string parts_read_back(timestamp_case c) {
  if (c.hour != unset && c.second == unset) c.second = 0;
  return test_support::timestamp_text(record_of(c), test_support::zone_form::full);
}

const int u = unset;

const timestamp_case timestamp_cases[] = {
    // the forms TOML has
    {1979, 5, 27, u, u, u, u, nullptr, "1979-05-27"},
    {u, u, u, 7, 32, 0, u, nullptr, "07:32:00"},
    {u, u, u, 7, 32, u, u, nullptr, "07:32"},
    {u, u, u, 23, 59, 60, u, nullptr, "23:59:60"},
    {u, u, u, 0, 0, 0, 0, nullptr, "00:00:00.0"},
    {u, u, u, 7, 32, 1, 5, nullptr, "07:32:01.005"},
    {u, u, u, 7, 32, 1, 120, nullptr, "07:32:01.12"},
    {u, u, u, 7, 32, 1, 999, nullptr, "07:32:01.999"},
    {1979, 5, 27, 7, 32, 0, u, nullptr, "1979-05-27T07:32:00"},
    {1979, 5, 27, 7, 32, u, u, nullptr, "1979-05-27T07:32"},
    {1979, 5, 27, 7, 32, 0, 500, "", "1979-05-27T07:32:00.5"},
    {1979, 5, 27, 7, 32, 0, u, "Z", "1979-05-27T07:32:00Z"},
    {1979, 5, 27, 7, 32, 0, u, "z", "1979-05-27T07:32:00Z"},
    {1979, 5, 27, 7, 32, u, u, "+05", "1979-05-27T07:32+05:00"},
    {1979, 5, 27, 0, 32, 0, 999, "-07:30", "1979-05-27T00:32:00.999-07:30"},
    {2000, 2, 29, 7, 32, 0, u, nullptr, "2000-02-29T07:32:00"},
    {0, 1, 1, u, u, u, u, nullptr, "0000-01-01"},
    // parts missing
    {u, u, u, u, u, u, u, nullptr, nullptr},
    {1979, u, u, u, u, u, u, nullptr, nullptr},
    {1979, 5, u, u, u, u, u, nullptr, nullptr},
    {u, 5, 27, u, u, u, u, nullptr, nullptr},
    {u, u, 27, u, u, u, u, nullptr, nullptr},
    {u, u, u, 7, u, u, u, nullptr, nullptr},
    {u, u, u, u, 32, u, u, nullptr, nullptr},
    {u, u, u, 7, u, 0, u, nullptr, nullptr},
    {u, u, u, u, u, 0, u, nullptr, nullptr},
    {u, u, u, u, u, u, 5, nullptr, nullptr},
    {u, u, u, 7, 32, u, 5, nullptr, nullptr},
    {1979, 5, 27, 7, u, u, u, nullptr, nullptr},
    {1979, 5, 27, u, u, 0, u, nullptr, nullptr},
    {1979, 5, u, 7, 32, 0, u, nullptr, nullptr},
    // a zone without a date and a time
    {1979, 5, 27, u, u, u, u, "Z", nullptr},
    {u, u, u, 7, 32, 0, u, "Z", nullptr},
    {u, u, u, u, u, u, u, "+05:00", nullptr},
    // parts out of range
    {u, u, u, 7, 32, 0, 1000, nullptr, nullptr},
    {u, u, u, 7, 32, 0, 1234, nullptr, nullptr},
    {u, u, u, 7, 32, 0, -5, nullptr, nullptr},
    {u, u, u, 24, 0, 0, u, nullptr, nullptr},
    {u, u, u, 7, 60, 0, u, nullptr, nullptr},
    {u, u, u, 7, -1, 0, u, nullptr, nullptr},
    {u, u, u, 7, 32, 61, u, nullptr, nullptr},
    {10000, 1, 1, u, u, u, u, nullptr, nullptr},
    {-1, 1, 1, u, u, u, u, nullptr, nullptr},
    {1979, 13, 1, u, u, u, u, nullptr, nullptr},
    {1979, 0, 1, u, u, u, u, nullptr, nullptr},
    {1979, 5, 32, u, u, u, u, nullptr, nullptr},
    {1979, 2, 29, u, u, u, u, nullptr, nullptr},
    {1979, 5, 0, u, u, u, u, nullptr, nullptr},
    // zones of no TOML form
    {1979, 5, 27, 7, 32, 0, u, "+5", nullptr},
    {1979, 5, 27, 7, 32, 0, u, "+05:0", nullptr},
    {1979, 5, 27, 7, 32, 0, u, "+0500", nullptr},
    {1979, 5, 27, 7, 32, 0, u, "UTC", nullptr},
    {1979, 5, 27, 7, 32, 0, u, "Zulu", nullptr},
    {1979, 5, 27, 7, 32, 0, u, "+24:00", nullptr},
    {1979, 5, 27, 7, 32, 0, u, "+05:60", nullptr},
};

std::string case_name(const timestamp_case& c) {
  return parts_of(record_of(c)) + (c.zone && !c.zone[0] ? " (empty zone)" : "");
}

// The record of c set as the pair t of a new tree and appended to its
// array arr (root and arr are null when the tree could not be made).
struct set_and_appended {
  toml_table* root = nullptr;
  toml_array* arr = nullptr;
  int set = -1, append = -1;
  toml_error set_err{}, append_err{};
};

set_and_appended set_and_append(const timestamp_case& c) {
  set_and_appended w;
  toml_timestamp ts = record_of(c);
  w.root = toml_new();
  if (!w.root) return w;
  w.arr = toml_add_array(w.root, w.root, "arr", nullptr);
  if (!w.arr) return w;
  w.set = toml_set_timestamp(w.root, w.root, "t", &ts, &w.set_err);
  w.append = toml_append_timestamp(w.root, w.arr, &ts, &w.append_err);
  return w;
}

// Both refused as no TOML form.
void expect_refused(const set_and_appended& w) {
  for (const toml_error* e : {&w.set_err, &w.append_err}) {
    EXPECT_EQ(e->code, TOML_ERR_ARGUMENT);
    EXPECT_STREQ(e->message, "not a TOML date or time");
  }
  EXPECT_EQ(w.set, -1);
  EXPECT_EQ(w.append, -1);
}

// Both written as text, which reads back as parts_read_back(c).
void expect_written(const set_and_appended& w, const timestamp_case& c,
                    const char* text) {
  ASSERT_EQ(w.set, 0) << w.set_err.message;
  ASSERT_EQ(w.append, 0) << w.append_err.message;
  ASSERT_NE(toml_raw_in(w.root, "t"), nullptr);
  EXPECT_STREQ(toml_raw_in(w.root, "t"), text);
  EXPECT_STREQ(toml_raw_at(w.arr, 0), text);
  toml_timestamp back;
  ASSERT_EQ(toml_rtots(text, &back), 0);
  EXPECT_EQ(parts_of(back), parts_read_back(c));
}

} // namespace

TEST(WriterTimestamps, EveryFormOfTomlIsSetAndEveryOtherRecordIsRefused) {
  for (const timestamp_case& c : timestamp_cases) {
    SCOPED_TRACE(case_name(c));
    set_and_appended w = set_and_append(c);
    ASSERT_NE(w.root, nullptr);
    ASSERT_NE(w.arr, nullptr);
    if (!c.text) {
      expect_refused(w);
      EXPECT_EQ(toml_table_nkval(w.root), 0);
      EXPECT_EQ(toml_array_nelem(w.arr), 0);
    } else {
      ASSERT_NO_FATAL_FAILURE(expect_written(w, c, c.text));
      // The tree writes and reads back with the same text.
      size_t len = 0;
      char* text = toml_write(w.root, &len, nullptr);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text, len),
                "t = " + std::string(c.text) + "\narr = [" + c.text + "]\n");
      std::free(text);
    }
    toml_free(w.root);
  }
}

TEST(WriterTimestamps, APartialRecordSetThroughTheCppInterfaceIsRefused) {
  toml_tree::document doc(toml_new());
  ASSERT_TRUE(doc);
  toml_tree::timestamp year_only;
  year_only.year = 1979;
  toml_error err;
  EXPECT_FALSE(doc.set(doc.root(), "t", year_only, &err));
  EXPECT_EQ(err.code, TOML_ERR_ARGUMENT);
  EXPECT_STREQ(err.message, "not a TOML date or time");
  toml_tree::timestamp clock;
  clock.hour = 7;
  clock.minute = 32;
  EXPECT_TRUE(doc.set(doc.root(), "t", clock, &err)) << err.message;
  EXPECT_STREQ(toml_raw_in(doc.get(), "t"), "07:32");
}

// ---- Texts that read back as the tree they mean -------------------------------

namespace {

std::string content(const toml_array* arr);

// What a tree holds, through the public interface: keys, raw texts, kinds
// and the kinds and types of arrays, each table's entries sorted by key;
// but not their order, nor how each table was made (header, implicit,
// dotted or inline), which a text may say otherwise.
// (The write fuzzer's content() compares values instead, as a lenient
// parse's raw texts need not read back as written.)
std::string content(const toml_table* tab) {
  std::vector<std::string> entries;
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    std::string e = std::string(w.key) + "=";
    if (w.raw)
      e += std::to_string(toml_raw_kind(w.raw)) + ":" + w.raw;
    else if (w.arr)
      e += content(w.arr);
    else
      e += content(w.tab);
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end());
  std::string out = "{";
  for (const std::string& e : entries)
    out += e + ",";
  return out + "}";
}

std::string content(const toml_array* arr) {
  std::string out = "[";
  out += toml_array_kind(arr) ? toml_array_kind(arr) : '-';
  out += toml_array_type(arr) ? toml_array_type(arr) : '-';
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    out += " ";
    if (const toml_array* sub = toml_array_at(arr, i))
      out += content(sub);
    else if (const toml_table* t = toml_table_at(arr, i))
      out += content(t);
    else
      out += std::to_string(toml_kind_at(arr, i)) + ":" + toml_raw_at(arr, i);
  }
  return out + "]";
}

// root written, the text parsed and written again: the first text is
// expected, the second is the same and reads back as the same tree, and
// the tree read back holds what root holds (and, when same_order, is the
// same tree: the same lists in the same order, each table made as in
// root).
void expect_stable_text(const toml_table* root, const std::string& expected,
                        bool same_order = true) {
  toml_error err;
  size_t len = 0;
  char* block = toml_write(root, &len, &err);
  ASSERT_NE(block, nullptr) << err.message;
  std::string text(block, len);
  std::free(block);
  EXPECT_EQ(text, expected);
  toml_table* back = toml_parse_ex(text.data(), text.size(), nullptr, &err);
  ASSERT_NE(back, nullptr) << err.message << "\n" << text;
  EXPECT_EQ(content(back), content(root));
  if (same_order) {
    EXPECT_EQ(dump_tree(back), dump_tree(root));
  }
  block = toml_write(back, &len, &err);
  std::string tree = dump_tree(back);
  toml_free(back);
  ASSERT_NE(block, nullptr) << err.message;
  std::string again(block, len);
  std::free(block);
  EXPECT_EQ(again, text);
  back = toml_parse_ex(again.data(), again.size(), nullptr, &err);
  ASSERT_NE(back, nullptr) << err.message;
  EXPECT_EQ(dump_tree(back), tree);
  toml_free(back);
}

struct stable_case {
  const char* doc;
  const char* text;
  // Whether the tree read back has its lists in the same order: not when
  // a table's subtable under a header comes before one written in its
  // lines (dotted or inline), which its lines give first.
  bool same_order = true;
};

void expect_stable_docs(const std::vector<stable_case>& cases) {
  for (const stable_case& c : cases) {
    SCOPED_TRACE(c.doc);
    char errbuf[200];
    toml_table* root = toml_parse(c.doc, errbuf, sizeof errbuf);
    ASSERT_NE(root, nullptr) << errbuf;
    expect_stable_text(root, c.text, c.same_order);
    toml_free(root);
  }
}

} // namespace

TEST(WriterOrder, SectionsComeInTheOrderOfTheirHeadersSoThatASecondWriteKeepsIt) {
  expect_stable_docs({
      // a dotted table's sections are placed by their own headers, not by
      // its dotted key
      {"[a.w]\n[a]\nb.x = 1\n[a.b.d]\n", "[a]\nb.x = 1\n\n[a.w]\n\n[a.b.d]\n", false},
      {"[a]\nb.x = 1\n[a.w]\n[a.b.d]\n", "[a]\nb.x = 1\n\n[a.w]\n\n[a.b.d]\n"},
      {"[a]\nb.x = 1\n[a.b.d]\n[a.w]\n", "[a]\nb.x = 1\n\n[a.b.d]\n\n[a.w]\n"},
      // an implicit table is placed by its first header below
      {"[p.q]\n[s]\n[p.r]\n", "[p.q]\n\n[p.r]\n\n[s]\n"},
      {"[s]\n[p.q]\n[t]\n[p.r]\n", "[s]\n\n[p.q]\n\n[p.r]\n\n[t]\n"},
      // a table that a later header defines, after one below it
      {"[x.y]\n[z]\n[x]\nk = 1\n", "[x]\nk = 1\n\n[x.y]\n\n[z]\n"},
      // an inline table extended by headers, placed by them
      {"i = { a = 1 }\n[j]\n[i.b]\n", "i = { a = 1 }\n\n[j]\n\n[i.b]\n"},
      // an array of tables, placed by its first element's header
      {"[q]\n[[r]]\n[s]\n[[r.t]]\n", "[q]\n\n[[r]]\n\n[[r.t]]\n\n[s]\n"},
      {"a.b = 1\n[[a.c]]\n[d]\n[a.e]\n", "a.b = 1\n\n[[a.c]]\n\n[a.e]\n\n[d]\n"},
      // what headers added to an inline array's last table, before the
      // array's [[headers]]
      {"a = [{}, {}]\n[a.x]\n[[a]]\n[a.y]\n",
       "a = [{}, {}]\n\n[a.x]\n\n[[a]]\n\n[a.y]\n"},
  });
}

namespace {

// Documents whose headers and dotted keys name paths of a few keys in a
// random order, so that tables are named by headers below them before their
// own, extended by dotted keys, and defined after their subtables.
std::string shuffled_headers(std::mt19937& rng) {
  static const char* const keys[] = {"a", "b", "c"};
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::string doc;
  for (int i = 0, n = 2 + pick(6); i < n; i++) {
    std::string path = keys[pick(3)];
    for (int d = pick(3); d > 0; d--)
      path += std::string(".") + keys[pick(3)];
    switch (pick(3)) {
    case 0: doc += "[" + path + "]\n"; break;
    case 1: doc += "[[" + path + "]]\n"; break;
    default: doc += path + ".k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
  }
  return doc;
}

} // namespace

TEST(WriterOrder, GeneratedOrdersOfHeadersAreWrittenStably) {
  std::mt19937 rng(7);
  int documents = 0;
  for (int i = 0; i < 3000; i++) {
    std::string doc = shuffled_headers(rng);
    SCOPED_TRACE(doc);
    toml_table* root = toml_parse(doc.c_str(), nullptr, 0);
    if (!root) continue;
    documents++;
    size_t len = 0;
    char* block = toml_write(root, &len, nullptr);
    ASSERT_NE(block, nullptr);
    std::string text(block, len);
    std::free(block);
    expect_stable_text(root, text, false);
    // A valid document is written as valid TOML.
    toml_options strict{};
    strict.strict = 1;
    toml_table* checked = toml_parse_ex(doc.data(), doc.size(), &strict, nullptr);
    if (checked) {
      toml_error err;
      toml_table* written_back = toml_parse_ex(text.data(), text.size(), &strict, &err);
      EXPECT_NE(written_back, nullptr) << err.message << "\n" << text;
      toml_free(written_back);
    }
    toml_free(checked);
    toml_free(root);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(documents, 1000);
}

namespace {

// The header of the path of the first n keys of a, b, c, ..., the one
// section that the writer gives a built chain of tables holding only the
// next table: the tables above only name its path.
std::string chain_headers(int n) {
  std::string path;
  for (int i = 0; i < n; i++)
    path += (i ? "." : "") + std::string(1, static_cast<char>('a' + i));
  return "[" + path + "]\n";
}

// A new document with a chain of n tables a.b.c...; the last one.
toml_table* chain(toml_table* root, int n) {
  toml_table* t = root;
  for (int i = 0; i < n && t; i++)
    t = toml_add_table(root, t, std::string(1, static_cast<char>('a' + i)).c_str(),
                       nullptr);
  return t;
}

struct built_case {
  const char* name;
  const char* doc; // parsed before the changes; null: a new document
  void (*build)(toml_table* root);
  std::string text;
  bool same_order; // and each table made the same way
};

} // namespace

TEST(WriterDepth, TablesBelowTheDeepestHeaderAreWrittenAsDottedKeysOrInline) {
  const built_case cases[] = {
      {"eleven tables and a key", nullptr,
       [](toml_table* root) { toml_set_int(root, chain(root, 11), "x", 1, nullptr); },
       chain_headers(10) + "k.x = 1\n", false},
      {"an empty table at depth twelve", nullptr,
       [](toml_table* root) { chain(root, 12); }, chain_headers(10) + "k.l = {}\n",
       false},
      {"tables at depth eleven beside a pair", nullptr,
       [](toml_table* root) {
         toml_table* j = chain(root, 10);
         toml_set_int(root, j, "v", 1, nullptr);
         toml_table* k = toml_add_table(root, j, "k", nullptr);
         toml_set_string(root, toml_add_table(root, k, "m", nullptr), "s", "x y", 3,
                         nullptr);
         toml_add_table(root, k, "e", nullptr);
         toml_set_bool(root, k, "b", 1, nullptr);
       },
       chain_headers(10) + "v = 1\nk.b = true\nk.m.s = \"x y\"\nk.e = {}\n", false},
      {"an array of tables at depth eleven", nullptr,
       [](toml_table* root) {
         toml_array* arr = toml_add_array(root, chain(root, 10), "r", nullptr);
         toml_set_int(root, toml_append_table(root, arr, nullptr), "x", 1, nullptr);
         toml_table* second = toml_append_table(root, arr, nullptr);
         toml_add_table(root, second, "t", nullptr);
         toml_append_int(root, toml_add_array(root, second, "n", nullptr), 2, nullptr);
       },
       chain_headers(10) + "r = [{ x = 1 }, { t = {}, n = [2] }]\n", false},
      {"a table at depth eleven in an array of tables at depth ten", nullptr,
       [](toml_table* root) {
         toml_array* arr = toml_add_array(root, chain(root, 9), "r", nullptr);
         toml_table* elem = toml_append_table(root, arr, nullptr);
         toml_set_int(root, toml_add_table(root, elem, "t", nullptr), "x", 1, nullptr);
         toml_append_table(root, arr, nullptr);
       },
       "[[a.b.c.d.e.f.g.h.i.r]]\nt.x = 1\n\n[[a.b.c.d.e.f.g.h.i.r]]\n", false},
      {"a table added at depth eleven to a dotted table", "[a.b.c.d.e.f.g.h.i]\nj.x = 1",
       [](toml_table* root) {
         toml_table* j = root;
         for (const char* k : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
           j = toml_table_in(j, k);
         toml_set_int(root, toml_add_table(root, j, "k", nullptr), "y", 2, nullptr);
       },
       "[a.b.c.d.e.f.g.h.i]\nj.x = 1\nj.k.y = 2\n", false},
  };
  for (const built_case& c : cases) {
    SCOPED_TRACE(c.name);
    toml_table* root = c.doc ? toml_parse(c.doc, nullptr, 0) : toml_new();
    ASSERT_NE(root, nullptr);
    c.build(root);
    expect_stable_text(root, c.text, c.same_order);
    toml_free(root);
  }
}

namespace {

struct emptied_case {
  const char* doc;
  const char* path;    // the dotted table, keys joined by '.'
  const char* removed; // its key removed
  const char* text;
};

toml_table* table_at_path(toml_table* root, const std::string& path) {
  toml_table* t = root;
  size_t from = 0;
  for (;;) {
    size_t dot = path.find('.', from);
    t = toml_table_in(t, path.substr(from, dot - from).c_str());
    if (dot == std::string::npos) return t;
    from = dot + 1;
  }
}

} // namespace

// A dotted table whose last entry went is written as {}: a table of the same
// key, read back as an inline table.
TEST(WriterDotted, AnEmptiedDottedTableComesBackAsAnEmptyTable) {
  const emptied_case cases[] = {
      {"a.b = 1", "a", "b", "a = {}\n"},
      {"[t]\nx.y.z = 1", "t.x.y", "z", "[t]\nx.y = {}\n"},
      {"a.b = 1\na.c.d = 2", "a.c", "d", "a.b = 1\na.c = {}\n"},
      {"i = { a.b = 1, c = 2 }", "i.a", "b", "i = { a = {}, c = 2 }\n"},
  };
  for (const emptied_case& c : cases) {
    SCOPED_TRACE(c.doc);
    toml_table* root = toml_parse(c.doc, nullptr, 0);
    ASSERT_NE(root, nullptr);
    toml_error err;
    ASSERT_EQ(toml_remove(root, table_at_path(root, c.path), c.removed, &err), 0)
        << err.message;
    expect_stable_text(root, c.text, false);
    toml_free(root);
  }
  // In an element of an array of tables.
  toml_table* root = toml_parse("[[r]]\ns.t = 1\n[[r]]", nullptr, 0);
  ASSERT_NE(root, nullptr);
  toml_table* s = toml_table_in(toml_table_at(toml_array_in(root, "r"), 0), "s");
  ASSERT_EQ(toml_remove(root, s, "t", nullptr), 0);
  expect_stable_text(root, "[[r]]\ns = {}\n\n[[r]]\n", false);
  toml_free(root);
}

TEST(Writer, ANodeWithNoPlaceIsNamedWithoutALine) {
  // An array that took an element lost its place; its key is not UTF-8.
  toml_table* root = toml_parse("x = 1\n\"k\xc3\" = [1]", nullptr, 0);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(toml_append_int(root, toml_array_in(root, "k\xc3"), 2, nullptr), 0);
  toml_error err;
  EXPECT_EQ(toml_write(root, nullptr, &err), nullptr);
  EXPECT_EQ(err.code, TOML_ERR_UNWRITABLE);
  EXPECT_STREQ(err.message, "key '\"k?\"' is not valid TOML");
  EXPECT_STREQ(err.key, "\"k?\"");
  EXPECT_EQ(err.line, 0);
  EXPECT_EQ(err.column, 0);
  EXPECT_EQ(err.offset, 0u);
  toml_free(root);

  // A pair without a place (as one that a change set has) whose text no
  // TOML text holds; every change checks its value, so the place is taken
  // from a parsed one.
  for (toml::internal::tree_mode mode :
       {toml::internal::tree_mode::blocks, toml::internal::tree_mode::chunks}) {
    root = toml::internal::parse_document("a = 1\n[t]\nb = tru", nullptr, 0,
                                          toml::internal::max_document_size, mode);
    ASSERT_NE(root, nullptr);
    toml_table_in(root, "t")->kval()[0]->line = 0;
    EXPECT_EQ(toml_write(root, nullptr, &err), nullptr);
    EXPECT_EQ(err.code, TOML_ERR_UNWRITABLE);
    EXPECT_STREQ(err.message, "value of key 't.b' is not valid TOML");
    EXPECT_STREQ(err.key, "t.b");
    EXPECT_EQ(err.line, 0);
    EXPECT_EQ(err.column, 0);
    EXPECT_EQ(err.offset, 0u);
    toml_free(root);
  }
}

TEST(WriterShapes, KeysStringsArraysAndTablesOfEveryFormReadBackTheSame) {
  expect_stable_docs({
      // keys that need quotes, in headers, dotted keys and inline tables
      {"[\"a b\".'c.d']\n\"e\\r\".f = 1\ng = { \"h]\" = 2, 'i=j'.\"\" = 3 }",
       "[\"a b\".\"c.d\"]\n\"e\\r\".f = 1\ng = { \"h]\" = 2, \"i=j\".\"\" = 3 }\n"},
      {"\"k\\r\\u007f\\t\\u00e9\" = 1", "\"k\\r\\u007F\t\xc3\xa9\" = 1\n"},
      // strings with every escape, and line breaks in them
      {"s = \"\\b\\t\\n\\f\\r\\\"\\\\\\u00e9\\U0001F600\\e\\x41\"",
       "s = \"\\b\\t\\n\\f\\r\\\"\\\\\\u00e9\\U0001F600\\e\\x41\"\n"},
      {"m = \"\"\"a\r\nb\nc\\\r\n  d\"\"\"\nl = '''x\r\ny'''",
       "m = \"\"\"a\r\nb\nc\\\r\n  d\"\"\"\nl = '''x\r\ny'''\n"},
      // empty and mixed arrays
      {"a = []\nb = [[], [[]]]\nc = [1, 'a', 1.5, [2], { x = 1 }, 1979-05-27]",
       "a = []\nb = [[], [[]]]\nc = [1, 'a', 1.5, [2], { x = 1 }, 1979-05-27]\n"},
      // dotted tables and arrays of tables inside inline tables
      {"i = { a.b.c = 1, a.d = 2, r = [{ s.t = 3 }, {}] }",
       "i = { a.b.c = 1, a.d = 2, r = [{ s.t = 3 }, {}] }\n"},
      // what headers added to inline tables, which the lenient default reads
      {"i = {}\n[[i.r]]\n[[i.r]]\nk = 1", "i = {}\n\n[[i.r]]\n\n[[i.r]]\nk = 1\n"},
      {"i = { a = { b = 1 } }\n[i.a.c]\n[i.d]",
       "i = { a = { b = 1 } }\n\n[i.a.c]\n\n[i.d]\n"},
  });
}

namespace {

// A chain of n tables k.k.k... under root; the last one.
toml_table* chain_of_k(toml_table* root, int n) {
  toml_table* t = root;
  for (int i = 0; i < n && t; i++)
    t = toml_add_table(root, t, "k", nullptr);
  return t;
}

std::string repeated(const std::string& s, int n, const std::string& between = "") {
  std::string out;
  for (int i = 0; i < n; i++)
    out += (i ? between : "") + s;
  return out;
}

} // namespace

TEST(WriterDepth, WhatNestsAsDeepAsTheParserReadsIsWrittenAndDeeperIsRefused) {
  // The deepest nesting of each sort that the parser reads comes back.
  std::string dotted;
  for (int i = 0; i < 64; i++)
    dotted += (i ? ".k" : "k") + std::to_string(i);
  std::string arrays = repeated("[", 64) + repeated("]", 64);
  std::string inner = repeated("[", 63) + repeated("]", 63);
  std::vector<std::string> docs = {dotted + " = 1\n", "a = " + arrays + "\n",
                                   "k = { j = " + inner + " }\n"};
  std::vector<stable_case> deepest;
  for (const std::string& doc : docs)
    deepest.push_back({doc.c_str(), doc.c_str()});
  expect_stable_docs(deepest);

  // A header of ten keys (the tables above only name its path), then a
  // dotted key of 64 keys: as deep as a line goes.
  toml_table* root = toml_new();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(toml_set_int(root, chain_of_k(root, 73), "x", 1, nullptr), 0);
  std::string header = "[" + repeated("k", 10, ".") + "]\n";
  expect_stable_text(root, header + repeated("k", 63, ".") + ".x = 1\n", false);
  toml_free(root);

  // One more key, or an empty table (written {}) or an array in its place,
  // nests deeper than any text the parser reads.
  for (int sort = 0; sort < 3; sort++) {
    SCOPED_TRACE(sort);
    root = toml_new();
    ASSERT_NE(root, nullptr);
    toml_table* last = chain_of_k(root, 73);
    ASSERT_NE(last, nullptr);
    std::string path = repeated("k", 73, ".");
    if (sort == 0) {
      ASSERT_EQ(
          toml_set_int(root, toml_add_table(root, last, "k", nullptr), "x", 1, nullptr),
          0);
      path += ".k.x";
    } else if (sort == 1) {
      ASSERT_NE(toml_add_table(root, last, "e", nullptr), nullptr);
      path += ".e";
    } else {
      ASSERT_EQ(
          toml_append_int(root, toml_add_array(root, last, "a", nullptr), 1, nullptr), 0);
      path += ".a";
    }
    toml_error err;
    EXPECT_EQ(toml_write(root, nullptr, &err), nullptr);
    EXPECT_EQ(err.code, TOML_ERR_UNWRITABLE);
    // The path, cut to the room of the record.
    EXPECT_EQ(std::string(err.key), path.substr(0, 124));
    EXPECT_EQ(std::string(err.message),
              "value of key '" + path.substr(0, 124) + "' is not valid TOML");
    EXPECT_EQ(err.line, 0);
    toml_free(root);
  }
}

// Every set of parts, each set one in range: a TOML form when the date's
// parts are all set or none, the hour and the minute likewise, the second
// only with them, the fraction only with the second, the zone only with a
// date and a time, and something is set; refused otherwise.
TEST(WriterTimestamps, EverySetOfPartsIsAFormOfTomlOrRefused) {
  for (unsigned set = 0; set < 256; set++) {
    auto has = [set](int bit) { return (set >> bit & 1) != 0; };
    timestamp_case c = {has(0) ? 1979 : u,
                        has(1) ? 5 : u,
                        has(2) ? 27 : u,
                        has(3) ? 7 : u,
                        has(4) ? 32 : u,
                        has(5) ? 9 : u,
                        has(6) ? 5 : u,
                        has(7) ? "-07:00" : nullptr,
                        nullptr};
    SCOPED_TRACE(case_name(c));
    bool date = has(0) && has(1) && has(2), time = has(3) && has(4);
    bool form = (date || !(has(0) || has(1) || has(2))) &&
                (time || !(has(3) || has(4))) && (date || time) && (!has(5) || time) &&
                (!has(6) || has(5)) && (!has(7) || (date && time));
    std::string text;
    if (date) text += "1979-05-27";
    if (date && time) text += "T";
    if (time)
      text += std::string("07:32") + (has(5) ? ":09" : "") + (has(6) ? ".005" : "");
    if (has(7)) text += "-07:00";
    set_and_appended w = set_and_append(c);
    ASSERT_NE(w.root, nullptr);
    ASSERT_NE(w.arr, nullptr);
    if (form)
      ASSERT_NO_FATAL_FAILURE(expect_written(w, c, text.c_str()));
    else
      expect_refused(w);
    toml_free(w.root);
  }
}
