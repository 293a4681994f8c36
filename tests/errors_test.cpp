// Error records: toml_parse_ex and toml_parse_file_ex, the code, position,
// key and excerpt of each failure, the message of each site, and
// toml_error_render byte for byte.
#include "alloc_hooks.h"
#include "internal.h"
#include "toml_tree.hpp"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace toml::internal;
using test_support::alloc_recorder;
using test_support::dump_tree;

namespace {

// One parse through toml_parse_ex: the record, and whether a tree came back
// (released again).
struct outcome {
  // Set from the returned pointer alone, so a test can compare it with the code in err and catch a
  // tree returned along with an error.
  bool ok = false;
  toml_error err{};
};

// Parses text from a private heap copy and frees the tree at once, so that only the record
// outlives the call. A null opts asks for the default, lenient reading; tests of strict mode pass
// the result of strict() by address, which has to stay alive during the call.
outcome parse_ex(const std::string& text, const toml_options* opts = nullptr) {
  outcome o;
  // A block of exactly the text's size, no NUL after it, so that a read
  // past its end is caught under the sanitizer.
  std::unique_ptr<char[]> copy(new char[text.size() ? text.size() : 1]);
  // For an empty text the block has one byte but the length stays 0, here and in the parse call,
  // so that byte is neither written nor announced to the parser.
  std::memcpy(copy.get(), text.data(), text.size());
  toml_table* root = toml_parse_ex(copy.get(), text.size(), opts, &o.err);
  o.ok = root != nullptr;
  // Reached after a failed parse too, with root null, so the helper relies on toml_free accepting
  // a null pointer.
  toml_free(root);
  return o;
}

// The line that a "line N: ..." message names, or 0.
int message_line(const char* msg) {
  return std::strncmp(msg, "line ", 5) == 0 ? std::atoi(msg + 5) : 0;
}

// Every failure: its message is toml_parse's, its line the message's line.
void expect_consistent(const std::string& text, const outcome& o) {
  // Parses the same text a second time through the older entry point and compares the two results.
  // toml_parse takes no options, so this check fits only outcomes of a default parse; the callers
  // skip it for strict cases.
  char buf[200];
  toml_table* root = toml_parse(text.c_str(), buf, sizeof buf);
  toml_free(root);
  // toml_parse gets a C string and no length, so it would see a text with a NUL byte only up to
  // that byte. The two messages are compared only when both calls saw the same bytes.
  if (text.find('\0') == std::string::npos) {
    EXPECT_STREQ(o.err.message, buf);
  }
  // A result of 0 means that the message names no line, and there is then nothing to compare.
  if (int line = message_line(o.err.message)) {
    EXPECT_EQ(o.err.line, line);
  }
}

// Repeats a whole string, which the std::string(n, c) constructor cannot do for a character of
// several bytes. The excerpt tests use it to build long runs of a three-byte character.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++)
    out += s;
  return out;
}

// Strict options of a version.
toml_options strict(int version = TOML_LANG_1_1) {
  // The braces zero the whole record. That matters because toml_parse_ex refuses options whose
  // reserved fields are not zero, with "unknown option", before it looks at the text.
  toml_options opts{};
  opts.strict = 1;
  opts.version = version;
  return opts;
}

} // namespace

// ---- Messages and codes ---------------------------------------------------

TEST(ErrorMessages, EachSiteNamesItsLineWhatItExpectedAndWhatItFound) {
  // These rows run with default options. Each message is compared whole, so a change of wording in
  // the parser has to be repeated here, including how it names what it found: a printable
  // character in quotes, even one of several bytes, but a control byte or a broken sequence as
  // hex, such as "byte 0x7F".
  struct {
    // A plain C string, converted to std::string for the parse, so a row here cannot hold a NUL
    // byte. Such texts belong in a table whose text field is a std::string.
    const char* text;
    toml_error_code code;
    const char* message;
  } cases[] = {
      // after an array element
      {"a = [1 2]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found '2'"},
      {"a = [1", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found end of input"},
      {"a = [\n1\n\n", TOML_ERR_SYNTAX,
       "line 4: expected ',' or ']' after an array element, found end of input"},
      {"a = [[1] {}]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found '{'"},
      {"a = [1 \xC3\xA9]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found '\xC3\xA9'"},
      {"a = [1 \xE2\x82\xAC]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found '\xE2\x82\xAC'"},
      {"a = [1 \xF0\x9F\x98\x80]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found '\xF0\x9F\x98\x80'"},
      {"a = [1 \x7F]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found byte 0x7F"},
      {"a = [1 \f]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found byte 0x0C"},
      {"a = [1 \xC3]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found byte 0xC3"},
      {"a = [{} '']", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found '''"},
      // after an inline-table entry
      {"t = {a = 1 b = 2}", TOML_ERR_SYNTAX,
       "line 1: expected ',' or '}' after an inline-table entry, found 'b'"},
      {"t = {a = 1", TOML_ERR_SYNTAX,
       "line 1: expected ',' or '}' after an inline-table entry, found end of input"},
      {"t = {a = 1]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or '}' after an inline-table entry, found ']'"},
      {"t = {a = [1] = 2}", TOML_ERR_SYNTAX,
       "line 1: expected ',' or '}' after an inline-table entry, found '='"},
      // after a full stop in a key
      {"a. = 1", TOML_ERR_SYNTAX, "line 1: expected a key after '.', found '='"},
      {"a..b = 1", TOML_ERR_SYNTAX, "line 1: expected a key after '.', found '.'"},
      {"x = 1\na.", TOML_ERR_SYNTAX,
       "line 2: expected a key after '.', found end of input"},
      {"a.\nb = 1", TOML_ERR_SYNTAX,
       "line 1: expected a key after '.', found end of line"},
      {"t = {a.{} = 1}", TOML_ERR_SYNTAX, "line 1: expected a key after '.', found '{'"},
      // a header through an array that holds no tables
      {"a = [1]\n[a.b]", TOML_ERR_DUPLICATE_KEY,
       "line 2: expected a table or an array of tables in the header path, found an "
       "array "
       "of values"},
      {"a = []\n[[a.b]]", TOML_ERR_DUPLICATE_KEY,
       "line 2: expected a table or an array of tables in the header path, found an "
       "empty "
       "array"},
      {"a = [[]]\n[a.b.c]", TOML_ERR_DUPLICATE_KEY,
       "line 2: expected a table or an array of tables in the header path, found an "
       "array "
       "of arrays"},
      {"[t]\na = [1, {}]\n[t.a.b]", TOML_ERR_DUPLICATE_KEY,
       "line 3: expected a table or an array of tables in the header path, found an "
       "array "
       "of mixed elements"},
  };
  for (const auto& c : cases) {
    // The text is wrapped in std::string because PrintToString on a char pointer would print its
    // address as well; as a string it comes out quoted, with control bytes escaped.
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    outcome o = parse_ex(c.text);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.err.code, c.code);
    EXPECT_STREQ(o.err.message, c.message);
    // Ties the new record to the old interface: the same text through toml_parse must give the
    // same message, and the record's line must be the one that the message names.
    expect_consistent(c.text, o);
  }
}

// Walks through the short, older messages and the code that each maps to. The two nesting rows sit
// just past their limits: 65 brackets where 64 are allowed, and a header path of 11 segments, a to
// k, where 10 are allowed.
TEST(ErrorMessages, EachFailureOfADocumentCarriesItsCode) {
  struct {
    // A std::string, since one row holds a NUL byte. That row gives its length, 7, because the
    // constructor from a bare literal would stop at the NUL and drop the very byte under test.
    std::string text;
    toml_error_code code;
    const char* message;
  } cases[] = {
      {"= 1", TOML_ERR_SYNTAX, "line 1: syntax error"},
      {"a = 1 b", TOML_ERR_SYNTAX, "line 1: extra chars after value"},
      {"a b", TOML_ERR_SYNTAX, "line 1: missing ="},
      {"a = ", TOML_ERR_SYNTAX, "line 1: syntax error"},
      {"a = {,}", TOML_ERR_SYNTAX, "line 1: expect a string"},
      {"[a b]", TOML_ERR_SYNTAX, "line 1: invalid key"},
      {"[]", TOML_ERR_SYNTAX, "line 1: invalid or missing key"},
      {"[[a]", TOML_ERR_SYNTAX, "line 1: expects ]]"},
      {"[a] b", TOML_ERR_SYNTAX, "line 1: extra chars after ] or ]]"},
      {"a = \"x", TOML_ERR_SYNTAX, "line 1: unterminated quote"},
      {"a = 'x", TOML_ERR_SYNTAX, "line 1: unterminated s-quote"},
      {"a = \"\"\"x", TOML_ERR_SYNTAX, "line 1: unterminated triple-d-quote"},
      {"a = '''x", TOML_ERR_SYNTAX, "line 1: unterminated triple-s-quote"},
      {"a = \"\\q\"", TOML_ERR_SYNTAX, "line 1: bad escape char"},
      {"a = \"\\u12G4\"", TOML_ERR_SYNTAX, "line 1: expect hex char"},
      {"a = \"\"\"\\u12\"\"\"", TOML_ERR_SYNTAX, "line 1: expected more hex char"},
      {std::string("a = 1\n\0", 7), TOML_ERR_SYNTAX, "line 2: NUL byte not allowed"},
      {"a+b = 1", TOML_ERR_BAD_KEY, "line 1: bad key"},
      {"\"a\\n\" = 1", TOML_ERR_BAD_KEY, "line 1: bad key"},
      {"\"a\\uD800\" = 1", TOML_ERR_BAD_KEY, "line 1: illegal ucs code in \\u or \\U"},
      {"a = 1\na = 2", TOML_ERR_DUPLICATE_KEY, "line 2: key exists"},
      {"[a]\n[a]", TOML_ERR_DUPLICATE_KEY, "line 2: key exists"},
      {"a = {}\na.b = 1", TOML_ERR_DUPLICATE_KEY,
       "line 2: cannot insert new entry into existing table"},
      {"a = [1]\n[[a]]", TOML_ERR_DUPLICATE_KEY, "line 2: array mismatch"},
      {"a = " + std::string(65, '[') + std::string(65, ']'), TOML_ERR_NESTING,
       "line 1: nesting too deep; max allowed is 64."},
      {"[a.b.c.d.e.f.g.h.i.j.k]", TOML_ERR_NESTING,
       "line 1: table path is too deep; max allowed is 10."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    outcome o = parse_ex(c.text);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.err.code, c.code);
    EXPECT_STREQ(o.err.message, c.message);
    expect_consistent(c.text, o);
  }
}

// ---- Positions --------------------------------------------------------------

// Each case marks its expected column with a caret in the comment above it.
TEST(ErrorPositions, PointAtTheFirstOffendingByte) {
  // Rows mix lenient and strict parses. A fault that the lenient parser lets pass, such as the
  // value 0x, needs strict set to true or the parse would succeed and stop the test.
  struct {
    const char* what;
    std::string text;
    // Both count from 1. A column is a count of characters: a tab is one, a multi-byte character
    // is one, a stray byte that is no UTF-8 is one, and a leading byte order mark is none.
    int line, column;
    // Counts bytes from 0 over the whole text, so it parts from the column after multi-byte
    // characters. In the row with three of them, x has 16 bytes but only 10 characters before it
    // on the line: offset 16, column 11. With a byte order mark the offset still includes its 3
    // bytes, giving offset 9 at column 7.
    size_t offset;
    // The key segment as written in the source, quotes and escapes included, so y.'a' expects 'a'
    // with its quotes. It is the last segment of a dotted key, and empty where the record names no
    // key.
    const char* key;
    bool strict;
  } cases[] = {
      // keys
      //                  "ab+c = 1"
      //                     ^
      {"a byte that no bare key holds", "ab+c = 1", 1, 3, 2, "ab+c", false},
      //                  "x = 1\n'y'.a = 1\ny.'a' = 2"
      //                                    ^
      {"a duplicate dotted key", "x = 1\n'y'.a = 1\ny.'a' = 2", 3, 3, 18, "'a'", false},
      {"a duplicate key in an inline table", "t = {a = 1, a = 2}", 1, 13, 12, "a", false},
      //                  "a = {}\nb = 1\na.c = 3"
      //                                ^
      {"an inline table taking a key", "a = {}\nb = 1\na.c = 3", 3, 3, 15, "c", false},
      {"a quoted key holding a line feed", "x = 1\n\"a\\nb\" = 2", 2, 1, 6, "\"a\\nb\"",
       false},
      // values
      //                  "a = 0x"
      //                         ^ where the digits should be
      {"a value that TOML does not allow", "a = 0x", 1, 7, 6, "a", true},
      {"a value's own byte", "a = 1__0", 1, 6, 5, "a", true},
      {"after a dotted key", "a.b.c = tru", 1, 9, 8, "c", true},
      // array elements
      {"after an array element", "a = [1 2]", 1, 8, 7, "", false},
      //                  "a = [\n  1,\n  +0x1,\n]"
      //                                 ^
      {"an element on a later line", "a = [\n  1,\n  +0x1,\n]", 3, 3, 13, "a", true},
      //                  "a = [[1, [0b2]]]"
      //                                ^
      {"in a nested array", "a = [[1, [0b2]]]", 1, 13, 12, "a", true},
      //                  "a = [{b = 1e}]"
      //                                ^
      {"in an inline table in an array", "a = [{b = 1e}]", 1, 13, 12, "b", true},
      // headers
      {"a header's second segment", "a = 1\n[t.a b]", 2, 6, 11, "", false},
      {"a header through a pair", "a = 1\n[a.b]", 2, 2, 7, "a", false},
      {"a header's missing key", "[t.]", 1, 4, 3, "", false},
      {"a header's redefined target", "[t]\n[ t ]", 2, 3, 6, "t", false},
      {"a header whose key is on the next line", "[\nt]", 1, 2, 1, "", false},
      {"a header too deep", "[a.b.c.d.e.f.g.h.i.j.k]", 1, 22, 21, "", false},
      {"an array of tables not closed", "[[a] ]", 1, 4, 3, "", false},
      // multi-line values
      //                  "a = \"\"\"\nx\ny = \\q\"\"\""
      //                  a fault below the first line points at the opening
      {"a bad escape below a string's first line", "a = \"\"\"\nx\ny = \\q\"\"\"", 1, 5,
       4, "", false},
      {"a bad escape on a string's first line", "a = \"\"\"x \\q\n\"\"\"", 1, 10, 9, "",
       false},
      {"strict mode: on the line of the byte", "a = \"\"\"\nx\ny = \x01\"\"\"", 3, 5, 14,
       "a", true},
      {"the line after a multi-line string", "a = '''\n\n'''\nb = 1 2", 4, 7, 19, "",
       false},
      // tabs and multi-byte characters before the column
      {"a tab counts as one", "\t\ta = 1 2", 1, 9, 8, "", false},
      //                  "s = '\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80' x"
      //                  the three characters take 9 bytes and 3 columns
      {"three multi-byte characters", "s = '\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80' x", 1,
       11, 16, "", false},
      {"a byte that is no UTF-8 counts as one", "s = '\xFF\xFE' x", 1, 10, 9, "", false},
      {"a byte order mark is no column",
       "\xEF\xBB\xBF"
       "a = 1 2",
       1, 7, 9, "", false},
      // line ends
      {"a CRLF line end", "a = 1\r\nb = [1\r\n", 3, 1, 15, "", false},
      {"end of input on the last line", "a = [1", 1, 7, 6, "", false},
      {"a carriage return alone", "a = 1\rb = 2", 1, 6, 5, "", true},
      {"a comment's own byte", "a = 1 # \x01", 1, 9, 8, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built for every row and passed only for strict ones; it lives in the loop body so that the
    // pointer given to parse_ex stays valid.
    toml_options opts = strict();
    outcome o = parse_ex(c.text, c.strict ? &opts : nullptr);
    // An ASSERT leaves the test at the first text that parses, since the record of a success has
    // no position worth comparing with the row.
    ASSERT_FALSE(o.ok);
    EXPECT_EQ(o.err.line, c.line) << o.err.message;
    EXPECT_EQ(o.err.column, c.column) << o.err.message;
    EXPECT_EQ(o.err.offset, c.offset) << o.err.message;
    EXPECT_STREQ(o.err.key, c.key);
    // toml_parse has no way to ask for strict mode, so a strict refusal has no counterpart there.
    if (!c.strict) {
      expect_consistent(c.text, o);
    }
    EXPECT_EQ(message_line(o.err.message), c.line);
  }
}

TEST(ErrorPositions, AFailureWithoutAPlaceHasLineZero) {
  // Shows first that the text itself is valid, so the failure below can only come from the
  // allocation that is made to fail.
  outcome o = parse_ex("a = 1", nullptr);
  ASSERT_TRUE(o.ok);

  alloc_recorder rec;
  // Makes the very first allocation of the next parse fail, before a position in the text could
  // matter.
  rec.fail_nth(1);
  // Not initialised, so the zeros and empty strings expected below have to be written by the call
  // itself.
  toml_error err;
  EXPECT_EQ(toml_parse_ex("a = 1", 5, nullptr, &err), nullptr);
  EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
  // The message carries the line in toml.c of the allocation that failed. Moving code in that file
  // changes the number, and this expectation has to follow it.
  EXPECT_STREQ(err.message, "out of memory (toml.c:1405)");
  EXPECT_EQ(err.line, 0);
  EXPECT_EQ(err.column, 0);
  EXPECT_EQ(err.offset, 0u);
  EXPECT_STREQ(err.excerpt, "");
  EXPECT_STREQ(err.key, "");
}

// The excerpt holds at most 255 bytes. A line that fits is shown whole; a longer one is cut to a
// window that begins up to 85 bytes, a third of 255, before the fault, or at the line's start if
// the fault is nearer than that.
TEST(ErrorPositions, TheExcerptShowsTheLineOrAWindowAroundTheColumn) {
  struct {
    const char* what;
    std::string text;
    // In the row with 300 digits the 2 stands at byte 306 of its line, so the window starts at 306
    // - 85 = 221. That leaves 84 digits and a space before the 2, and the line ends before the
    // window is full.
    std::string excerpt;
    // Counts characters in the excerpt, not in the line. In the row with 100 three-byte characters
    // the window would start at byte 307 - 85 = 222, inside a character that began at 221, so it
    // starts at 224. 27 characters remain, then a quote and a space, which puts x at column 30.
    int excerpt_column;
  } cases[] = {
      {"the whole line, without its line end", "x = 1\nab+c = 1\r\ny = 2", "ab+c = 1", 3},
      {"control bytes and bytes that are no UTF-8 as '?'", "s = '\x01\xFF\xC3\xA9\x7F' 1",
       "s = '??\xC3\xA9?' 1", 12},
      {"a tab stays", "\tx+ = 1", "\tx+ = 1", 3},
      {"a long line: a window with a third before the column",
       "a = [" + std::string(300, '1') + " 2]", std::string(84, '1') + " 2]", 86},
      {"a long line with its fault near the start", "a+ = " + std::string(400, '1'),
       "a+ = " + std::string(250, '1'), 2},
      // 85 bytes before the fault fall inside a character: the window starts
      // at the next one.
      {"a window never starts inside a character",
       "s = '" + repeat("\xE2\x82\xAC", 100) + "' x" + std::string(300, 'b'),
       repeat("\xE2\x82\xAC", 27) + "' x" + std::string(171, 'b'), 30},
      // 255 bytes from the line's start fall inside a character: the window
      // ends before it.
      {"a window never ends inside a character",
       "a+ = 'x" + repeat("\xE2\x82\xAC", 100) + "'",
       "a+ = 'x" + repeat("\xE2\x82\xAC", 82), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    outcome o = parse_ex(c.text);
    ASSERT_FALSE(o.ok);
    // Wrapped in std::string so that the comparison covers the length and a mismatch prints
    // readably.
    EXPECT_EQ(std::string(o.err.excerpt), c.excerpt);
    EXPECT_EQ(o.err.excerpt_column, c.excerpt_column);
  }
}

TEST(ErrorPositions, TheKeyIsCutOnACharacterBoundary) {
  // 126 bytes, then a character of two bytes that would end at byte 128.
  std::string key = std::string(125, 'k') + "\xC3\xA9" + "tail";
  // The long key is defined on both lines, so the second definition fails as a duplicate and its
  // text lands in the record's key.
  std::string text = "'" + key + "' = 1\n'" + key + "' = 2";
  outcome o = parse_ex(text);
  ASSERT_FALSE(o.ok);
  // The opening quote and 125 letters make 126 bytes. The two-byte character does not fit whole
  // and is dropped, not split, and the tail and closing quote go with it, so a cut key can end
  // without its quote.
  EXPECT_EQ(std::string(o.err.key), "'" + std::string(125, 'k'));
  // A bare key of 126 bytes, as many as the cut key above kept, has to arrive complete. This shows
  // that the cut above came from the character and not from a lower limit.
  std::string fits(126, 'k');
  o = parse_ex(fits + " = 1\n" + fits + " = 2");
  EXPECT_EQ(std::string(o.err.key), fits);
}

// ---- Entry points -----------------------------------------------------------

TEST(ParseEx, ReadsExactlyTheBytesGiven) {
  // The first 11 bytes are two full entries: 6 for "a = 1" with its line feed and 5 for "b = 2".
  // What follows would be refused as extra characters after the value, so reading on past the
  // length would turn the success into a failure.
  const char text[] = "a = 1\nb = 2 and what follows";
  toml_error err;
  toml_table* root = toml_parse_ex(text, 11, nullptr, &err);
  ASSERT_NE(root, nullptr) << err.message;
  EXPECT_EQ(dump_tree(root), "{a=1, b=2}");
  EXPECT_EQ(err.code, TOML_OK);
  EXPECT_STREQ(err.message, "");
  toml_free(root);

  // Tokens that end where the text ends, without a NUL after them.
  for (const char* doc : {"d = 1979-05-27", "t = 07:32", "t = 07:32:00", "n = 12",
                          "k = 2000-01-01T00:00:00Z", "x = 1\n19", "'s' = \"q\""}) {
    SCOPED_TRACE(doc);
    // parse_ex passes a block with nothing after the last byte, while toml_parse below gets the
    // same text with its NUL. Both must agree, whether the text is accepted or, like the lone 19
    // on a second line, refused.
    outcome o = parse_ex(doc);
    char buf[200];
    toml_table* same = toml_parse(doc, buf, sizeof buf);
    // Compares the two entry points with each other and not with a fixed result, so a new text can
    // be added without saying whether it is valid.
    EXPECT_EQ(o.ok, same != nullptr);
    if (!o.ok) {
      EXPECT_STREQ(o.err.message, buf);
    }
    toml_free(same);
  }
}

TEST(ParseEx, RefusesANulByteWithItsPlace) {
  // The length is given because the literal holds a NUL. That byte follows 6 bytes of the first
  // line and 6 of the second, hence offset 12 and column 7, and the excerpt shows it as '?'.
  outcome o = parse_ex(std::string("a = 1\nb = \"x\0y\"", 15));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.err.code, TOML_ERR_SYNTAX);
  EXPECT_STREQ(o.err.message, "line 2: NUL byte not allowed");
  EXPECT_EQ(o.err.line, 2);
  EXPECT_EQ(o.err.column, 7);
  EXPECT_EQ(o.err.offset, 12u);
  EXPECT_STREQ(o.err.excerpt, "b = \"x?y\"");
}

TEST(ParseEx, TakesNullForTheOptionsTheRecordAndAnEmptyText) {
  // A null text is accepted only together with length 0 and then reads as an empty document,
  // giving an empty root table and not a null pointer.
  toml_table* root = toml_parse_ex(nullptr, 0, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(dump_tree(root), "{}");
  toml_free(root);
  // A failing text with no record to fill: the caller learns of the failure from the null result
  // alone.
  EXPECT_EQ(toml_parse_ex("a =", 3, nullptr, nullptr), nullptr);

  toml_error err;
  EXPECT_EQ(toml_parse_ex(nullptr, 1, nullptr, &err), nullptr);
  EXPECT_EQ(err.code, TOML_ERR_ARGUMENT);
  EXPECT_STREQ(err.message, "no text");
  EXPECT_EQ(err.line, 0);
}

TEST(ParseEx, RefusesOptionsItDoesNotKnow) {
  // Each row starts from zeroed options and sets one thing wrong, so the message can be put down
  // to that one field.
  struct {
    const char* what;
    toml_options opts;
    const char* message;
  } cases[] = {
      {"a reserved field set",
       [] {
         toml_options o{};
         o.reserved[2] = 1; // the last one
         return o;
       }(),
       "unknown option"},
      {"a detail record of no size",
       [] {
         // Static because the options keep only its address, and the lambda has returned by the
         // time the parse looks at the size.
         static toml_error_detail unsized{};
         toml_options o{};
         o.detail.record = &unsized;
         return o;
       }(),
       "unknown error detail size"},
      {"a detail record of an older, smaller size",
       [] {
         static toml_error_detail older{};
         // The offset of a member is smaller than the whole record, so this stands for a record
         // laid out without the members from there on.
         older.size = offsetof(toml_error_detail, note_excerpt_column);
         toml_options o{};
         o.detail.record = &older;
         return o;
       }(),
       "unknown error detail size"},
      {"the reserved int set",
       [] {
         toml_options o{};
         o.reserved_int = 1;
         return o;
       }(),
       "unknown option"},
      {"a version that is not one",
       [] {
         toml_options o{};
         o.strict = 1;
         o.version = 2;
         return o;
       }(),
       "unknown TOML version"},
      {"a negative version",
       [] {
         // Strict stays off here, so the version is checked even when strict mode is not asked
         // for.
         toml_options o{};
         o.version = -1;
         return o;
       }(),
       "unknown TOML version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    toml_error err;
    EXPECT_EQ(toml_parse_ex("a = 1", 5, &c.opts, &err), nullptr);
    EXPECT_EQ(err.code, TOML_ERR_ARGUMENT);
    EXPECT_STREQ(err.message, c.message);
    // The options have to be refused before the stream is touched. A call that read first could
    // wait for input on stdin and hang the test.
    EXPECT_EQ(toml_parse_file_ex(stdin, &c.opts, &err), nullptr);
    EXPECT_STREQ(err.message, c.message);
  }
}

TEST(ParseEx, ASuccessClearsTheRecord) {
  toml_error err;
  // Fills the record with nonzero bytes, leaving the text fields without a terminator, so that a
  // field the parse forgot to clear shows up below.
  std::memset(&err, 'x', sizeof err);
  toml_table* root = toml_parse_ex("a = 1", 5, nullptr, &err);
  ASSERT_NE(root, nullptr);
  toml_free(root);
  EXPECT_EQ(err.code, TOML_OK);
  EXPECT_EQ(err.line, 0);
  EXPECT_STREQ(err.message, "");
  EXPECT_STREQ(err.key, "");
  EXPECT_STREQ(err.excerpt, "");
}

TEST(ParseEx, RefusesADocumentOverTheLimit) {
  toml_error err;
  // Calls the internal function that takes the limit as a parameter, so the refusal can be tested
  // with 6 bytes against a limit of 5 in place of a huge text.
  EXPECT_EQ(parse_buffer("a = 1\n", 6, nullptr, &err, 5), nullptr);
  EXPECT_EQ(err.code, TOML_ERR_TOO_LARGE);
  EXPECT_STREQ(err.message, "document too large; max allowed is 5 bytes.");
  EXPECT_EQ(err.line, 0);
  // The limit is inclusive: 6 bytes pass under a limit of 6.
  toml_table* root = parse_buffer("a = 1\n", 6, nullptr, &err, 6);
  EXPECT_NE(root, nullptr);
  toml_free(root);
}

namespace {

// A stream holding bytes, for toml_parse_file_ex.
FILE* stream_of(const std::string& bytes) {
  FILE* fp = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), fp);
  // Without this the parser would start reading at the end of what was just written and see an
  // empty document.
  std::rewind(fp);
  return fp;
}

} // namespace

TEST(ParseFileEx, GivesTheRecordOfEachFailure) {
  struct {
    std::string bytes;
    toml_error_code code;
    const char* message;
    int line, column;
  } cases[] = {
      {"a = [1 2]", TOML_ERR_SYNTAX,
       "line 1: expected ',' or ']' after an array element, found '2'", 1, 8},
      {std::string("x = 1\n  \0", 9), TOML_ERR_SYNTAX, "line 2: NUL byte not allowed", 2,
       3},
      {"a = 1\na = 2", TOML_ERR_DUPLICATE_KEY, "line 2: key exists", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    FILE* fp = stream_of(c.bytes);
    toml_error err;
    EXPECT_EQ(toml_parse_file_ex(fp, nullptr, &err), nullptr);
    // The stream is still open after a failed parse; closing it is left to the caller. The record
    // holds its own copies of the texts and can be read afterwards.
    std::fclose(fp);
    EXPECT_EQ(err.code, c.code);
    EXPECT_STREQ(err.message, c.message);
    EXPECT_EQ(err.line, c.line);
    EXPECT_EQ(err.column, c.column);
  }

  FILE* fp = stream_of("a = 1\n");
  toml_error err;
  toml_table* root = toml_parse_file_ex(fp, nullptr, &err);
  std::fclose(fp);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(err.code, TOML_OK);
  toml_free(root);
}

TEST(ParseFileEx, AReadErrorIsAReadFailure) {
  // Opening a directory for reading works on Linux and it is the read that fails, with EISDIR.
  // This gives a real stream error without a special device.
  FILE* dir = std::fopen("/", "r");
  ASSERT_NE(dir, nullptr);
  toml_error err;
  EXPECT_EQ(toml_parse_file_ex(dir, nullptr, &err), nullptr);
  std::fclose(dir);
  EXPECT_EQ(err.code, TOML_ERR_READ);
  // The system's own text for the error, with no line prefix, because a failed read has no place
  // in the document.
  EXPECT_STREQ(err.message, std::strerror(EISDIR));
  EXPECT_EQ(err.line, 0);
}

TEST(ParseFileEx, ADocumentOverTheLimitAndMemoryThatRunsOut) {
  FILE* fp = stream_of("a = 1\n");
  toml_error err;
  // The internal counterpart of toml_parse_file_ex with the limit as its last argument, tested at
  // one byte less than the stream holds.
  EXPECT_EQ(parse_file_with(fp, nullptr, &err, 5), nullptr);
  std::fclose(fp);
  EXPECT_EQ(err.code, TOML_ERR_TOO_LARGE);
  EXPECT_STREQ(err.message, "document too large; max allowed is 5 bytes.");

  alloc_recorder rec;
  rec.fail_nth(1);
  fp = stream_of("a = 1\n");
  EXPECT_EQ(toml_parse_file_ex(fp, nullptr, &err), nullptr);
  std::fclose(fp);
  EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
  // Here the message has no source position, unlike the one from toml_parse_ex: the first
  // allocation to fail is on the path that reads the stream.
  EXPECT_STREQ(err.message, "out of memory");
  EXPECT_EQ(rec.live_blocks(), 0u);
}

// Fails the first allocation, then the second, and so on, until a parse gets through, so each
// allocation that this document causes is tried once as the point of failure. The document mixes
// nested arrays, an inline table, headers, dotted keys and a date so that many allocation sites
// are reached.
TEST(ParseEx, EveryFailedAllocationIsAnOutOfMemoryRecordAndLeavesNothing) {
  const std::string doc = "a = 1\nb = [1, [2], {c = 'd'}]\n[t.u]\nv.w = \"x\"\n[[q]]\n"
                          "r = {s = [1979-05-27]}\n";
  for (bool strict_mode : {false, true}) {
    toml_options opts = strict();
    // The loop has no bound of its own. It ends once n is greater than the number of allocations
    // the parse makes, because the planned failure then never strikes.
    for (long n = 1;; n++) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      // A new recorder for every round, so that the counts of blocks and releases belong to one
      // parse only.
      alloc_recorder rec;
      rec.fail_nth(n);
      toml_error err;
      toml_table* root =
          toml_parse_ex(doc.data(), doc.size(), strict_mode ? &opts : nullptr, &err);
      if (root) {
        // A tree may come back only if no allocation failed. A success with a failure counted
        // would mean that the parser lost an error on the way.
        EXPECT_EQ(rec.failures(), 0);
        toml_free(root);
        EXPECT_EQ(rec.live_blocks(), 0u);
        break;
      }
      EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
      // rfind with position 0 tests for a prefix. The number after the colon differs from one
      // allocation site to the next, so it is left out of the comparison.
      EXPECT_EQ(std::string(err.message).rfind("out of memory (toml.c:", 0), 0u)
          << err.message;
      EXPECT_EQ(err.line, 0);
      EXPECT_EQ(rec.live_blocks(), 0u);
      // Checks the cleanup from the other side: after a failure halfway, nothing may be left
      // behind, and nothing may be released wrongly either.
      EXPECT_EQ(rec.bad_releases(), 0);
    }
  }
}

// ---- Rendering ----------------------------------------------------------------

namespace {

// Renders in two steps, as with snprintf: a call with no buffer returns the length, and a second
// one writes into a buffer of exactly that length plus the terminator. Both calls have to return
// the same number.
std::string render(const toml_error& err, const char* name) {
  size_t n = toml_error_render(&err, name, nullptr, 0);
  // Filled with '#' so that the terminator found at out[n] below must have been written by the
  // renderer.
  std::string out(n + 1, '#');
  EXPECT_EQ(toml_error_render(&err, name, &out[0], out.size()), n);
  EXPECT_EQ(out[n], '\0');
  out.resize(n);
  return out;
}

} // namespace

// Strict mode refuses a float that no double holds where it starts, as a
// value, an element or an entry of an inline table, so that no program
// meets it later without a place.
TEST(ErrorMessages, AFloatTooLargeForADoubleIsAStrictRefusalWithItsPlace) {
  // The bound is that of a double, about 1.8e308. The last row, 1_000e306, has an exponent that
  // looks small enough, but its value is 1e309, so the check has to take the digits into account
  // as well.
  struct {
    std::string text;
    const char* message;
    int line, column;
    size_t offset;
    const char* key;
    const char* rendered;
  } cases[] = {
      //              "x = 9e99999"
      //                   ^
      {"x = 9e99999", "line 1: float out of range", 1, 5, 4, "x",
       "f:1:5: float out of range\n"
       "x = 9e99999\n"
       "    ^\n"},
      {"# c\na = [0.5, -1e400]", "line 2: float out of range", 2, 11, 14, "a",
       "f:2:11: float out of range\n"
       "a = [0.5, -1e400]\n"
       "          ^\n"},
      {"t = { u.v = 1_000e306 }", "line 1: float out of range", 1, 13, 12, "v",
       "f:1:13: float out of range\n"
       "t = { u.v = 1_000e306 }\n"
       "            ^\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    toml_options opts = strict();
    outcome o = parse_ex(c.text, &opts);
    ASSERT_FALSE(o.ok);
    EXPECT_EQ(o.err.code, TOML_ERR_INVALID_VALUE);
    EXPECT_STREQ(o.err.message, c.message);
    EXPECT_EQ(o.err.line, c.line);
    EXPECT_EQ(o.err.column, c.column);
    EXPECT_EQ(o.err.offset, c.offset);
    EXPECT_STREQ(o.err.key, c.key);
    EXPECT_EQ(render(o.err, "f"), c.rendered);
    // The default parse keeps the text; only its conversion fails.
    EXPECT_TRUE(parse_ex(c.text).ok);
  }
}

TEST(ErrorRender, ShowsTheFileThePositionTheLineAndACaret) {
  struct {
    std::string text;
    // A null name is rendered as "<input>".
    const char* name;
    // The caret line repeats the tabs of the excerpt and puts one space for each other character.
    // In the row with three tabs that is a tab, 5 spaces, a tab, 6 spaces and a tab, 14 characters
    // in all, so the caret stands at column 15.
    std::string rendered;
  } cases[] = {
      {"a = [1 2]", "app.toml",
       "app.toml:1:8: expected ',' or ']' after an array element, found '2'\n"
       "a = [1 2]\n"
       "       ^\n"},
      {"x = 1\ny = 2\nx = 3\n", nullptr,
       "<input>:3:1: key exists\n"
       "x = 3\n"
       "^\n"},
      // tabs copied so that the caret lines up under the character
      {"\tt = {\ta = 1 \tb}", "f",
       "f:1:15: expected ',' or '}' after an inline-table entry, found 'b'\n"
       "\tt = {\ta = 1 \tb}\n"
       "\t     \t      \t^\n"},
      // each multi-byte character is one column
      {"'\xC3\xA9\xE2\x82\xAC' = 1 2", "f",
       "f:1:10: extra chars after value\n"
       "'\xC3\xA9\xE2\x82\xAC' = 1 2\n"
       "         ^\n"},
      // the end of the line, and the end of input on a line of its own
      {"a = [1,\n\n", "f",
       "f:3:1: syntax error\n"
       "\n"
       "^\n"},
      {"[a\r\n", "f",
       "f:1:3: invalid key\n"
       "[a\n"
       "  ^\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    outcome o = parse_ex(c.text);
    ASSERT_FALSE(o.ok);
    EXPECT_EQ(render(o.err, c.name), c.rendered);
  }
}

TEST(ErrorRender, AFailureWithoutAPlaceIsOneLine) {
  // Line stays 0 in a zeroed record, and that is what makes the renderer leave out position,
  // excerpt and caret.
  toml_error err{};
  err.code = TOML_ERR_READ;
  std::strcpy(err.message, "Is a directory");
  EXPECT_EQ(render(err, "dir"), "dir: Is a directory\n");
  err.code = TOML_ERR_OUT_OF_MEMORY;
  std::strcpy(err.message, "out of memory (toml.c:1405)");
  EXPECT_EQ(render(err, nullptr), "<input>: out of memory (toml.c:1405)\n");
}

TEST(ErrorRender, KeepsAMessageWhoseLineIsAnother) {
  toml_error err{};
  err.code = TOML_ERR_SYNTAX;
  err.line = 2;
  err.column = 1;
  err.excerpt_column = 1;
  std::strcpy(err.message, "line 20: key exists");
  std::strcpy(err.excerpt, "x");
  EXPECT_EQ(render(err, "f"), "f:2:1: line 20: key exists\nx\n^\n");
}

TEST(ErrorRender, WritesAsSnprintfDoes) {
  outcome o = parse_ex("a = [1 2]");
  const std::string whole = render(o.err, "f");
  // Covers no buffer space, room for the terminator only, a cut in the text, one byte too few and
  // an exact fit.
  for (size_t size : {size_t{0}, size_t{1}, size_t{5}, whole.size(), whole.size() + 1}) {
    SCOPED_TRACE(size);
    // The 8 spare bytes keep buf[size] inside the string even for the largest size, so the check
    // for an untouched byte after the end can read it.
    std::string buf(whole.size() + 8, '#');
    // The return value is the full length whatever the size, which lets a caller detect a cut text
    // and allocate enough for a second call.
    EXPECT_EQ(toml_error_render(&o.err, "f", &buf[0], size), whole.size());
    if (size == 0) {
      // With size 0 even the terminator must not be written.
      EXPECT_EQ(buf[0], '#');
      continue;
    }
    // A size of 5 leaves room for 4 characters, so the buffer holds "f:1:" and then the
    // terminator.
    EXPECT_EQ(buf.substr(0, size - 1), whole.substr(0, size - 1));
    EXPECT_EQ(buf[size - 1], '\0');
    EXPECT_EQ(buf[size], '#');
  }

  // A zeroed record has the code of a success and renders as an empty string. The old content of
  // buf has to be replaced by a terminator, so the buffer can be printed either way.
  toml_error ok{};
  char buf[4] = "abc";
  EXPECT_EQ(toml_error_render(&ok, "f", buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(toml_error_render(nullptr, "f", buf, sizeof buf), 0u);
}

// ---- Fuller texts and notes ---------------------------------------------------

namespace {

// A parse through toml_parse_ex that asks for the detail too: the record,
// the detail, and the failure rendered with it.
struct detailed {
  toml_error err{};
  toml_error_detail detail{};
  std::string rendered;
};

// Takes the options by value because it has to point them at its own detail record. The caller's
// flags, such as strict or editable, are kept.
detailed parse_detailed(const std::string& text, toml_options opts = {}) {
  detailed d;
  // Must be set before the parse: a detail record whose size is 0 is refused as an argument error,
  // and the text would not be read.
  d.detail.size = sizeof d.detail;
  opts.detail.record = &d.detail;
  std::unique_ptr<char[]> copy(new char[text.size() ? text.size() : 1]);
  std::memcpy(copy.get(), text.data(), text.size());
  toml_table* root = toml_parse_ex(copy.get(), text.size(), &opts, &d.err);
  // The helper is for failing texts only; a text that parses is reported here.
  EXPECT_EQ(root, nullptr);
  toml_free(root);
  // Measures with an empty buffer first and then writes, like render above. It passes the detail
  // along, so the result can hold a second block for the note.
  size_t n = toml_error_render_detail(&d.err, &d.detail, "f", nullptr, 0);
  d.rendered.assign(n + 1, '#');
  EXPECT_EQ(toml_error_render_detail(&d.err, &d.detail, "f", &d.rendered[0], n + 1), n);
  d.rendered.resize(n);
  return d;
}

} // namespace

// The record's message stays toml_parse's; the detail says more, and a key
// defined twice, or a table extended where TOML forbids it, gets a note at
// its first definition. Each case runs in both storages.
TEST(ErrorDetail, NamesWhatWentWrongAndWhereItWasFirstDefined) {
  struct {
    std::string text;
    bool strict;
    // The failure with its excerpt, then the note with its own. They point at different things:
    // for "x.y = 2" the failure marks the segment y at column 5, while the note marks the start of
    // the first entry, x at column 3. For headers the failure marks the name and the note the
    // opening bracket.
    std::string rendered;
  } cases[] = {
      // keys and tables defined twice
      {"name = \"x\"\nversion = \"1\"\n\nversion = \"2\"\n", false,
       "f:4:1: key exists: 'version'\nversion = \"2\"\n^\n"
       "f:2:1: note: first defined here\nversion = \"1\"\n^\n"},
      {"[t]\n  x.y = 1\n  x.y = 2\n", false,
       "f:3:5: key exists: 'y'\n  x.y = 2\n    ^\n"
       "f:2:3: note: first defined here\n  x.y = 1\n  ^\n"},
      {"[a]\nx = 1\n[a]\n", false,
       "f:3:2: key exists: 'a'\n[a]\n ^\nf:1:1: note: first defined here\n[a]\n^\n"},
      {"[a]\n[[a]]\n", false,
       "f:2:3: key exists: 'a'\n[[a]]\n  ^\nf:1:1: note: first defined here\n[a]\n^\n"},
      {"[[a]]\n[a]\n", false,
       "f:2:2: key exists: 'a'\n[a]\n ^\nf:1:1: note: first defined here\n[[a]]\n^\n"},
      {"a = 1\n[a]\n", false,
       "f:2:2: key exists: 'a'\n[a]\n ^\nf:1:1: note: first defined here\na = 1\n^\n"},
      {"a = 1\n[a.b]\n", false,
       "f:2:2: key exists: 'a'\n[a.b]\n ^\nf:1:1: note: first defined here\na = 1\n^\n"},
      {"\"k\" = 1\n'k' = 2\n", false,
       "f:2:1: key exists: ''k''\n'k' = 2\n^\nf:1:1: note: first defined here\n\"k\" = "
       "1\n^\n"},
      {"a = [1]\n[[a]]\n", false,
       "f:2:3: array mismatch: 'a' is an array of values\n[[a]]\n  ^\n"
       "f:1:1: note: first defined here\na = [1]\n^\n"},
      {"a = [1]\n[a.b]\n", false,
       "f:2:2: 'a' is an array of values, not a table or an array of tables\n[a.b]\n ^\n"
       "f:1:1: note: first defined here\na = [1]\n^\n"},
      {"a = {b = 1}\na.c = 2\n", false,
       "f:2:3: cannot insert 'c' into an inline table, which is whole where it is "
       "written\na.c = 2\n  ^\nf:1:1: note: defined here\na = {b = 1}\n^\n"},
      // strict mode's refusals of tables extended
      {"a.b = 1\n[a]\n", true,
       "f:2:2: key exists: 'a'\n[a]\n ^\nf:1:1: note: first defined here\na.b = 1\n^\n"},
      {"[a.b]\nc = 1\n[a]\nb.d = 2\n", true,
       "f:4:1: dotted keys cannot extend a table created by a header\nb.d = 2\n^\n"
       "f:1:1: note: created here\n[a.b]\n^\n"},
      {"[x.a.b]\n[x]\na = {}\n", true,
       "f:3:1: an inline table cannot define a table created by a header\na = {}\n^\n"
       "f:1:1: note: created here\n[x.a.b]\n^\n"},
      {"a = {}\n[a.b]\n", true,
       "f:2:2: a header cannot extend an inline table\n[a.b]\n ^\n"
       "f:1:1: note: defined here\na = {}\n^\n"},
      {"a = [{}]\n[[a]]\n", true,
       "f:2:3: a header cannot extend an array of tables written as a value\n[[a]]\n  ^\n"
       "f:1:1: note: defined here\na = [{}]\n^\n"},
      // a value missing after '='
      {"a = ]\n", false, "f:1:5: value expected after '=', found ']'\na = ]\n    ^\n"},
      {"a =\nb = 1\n", false,
       "f:1:4: value expected after '=', found end of line\na =\n   ^\n"},
      {"a =\n  \"x\"\n", false,
       "f:1:4: value expected after '=', found end of line (a value must start on the "
       "line of its key)\na =\n   ^\n"},
      {"a = # c\n 1\n", true,
       "f:1:8: value expected after '=', found end of line (a value must start on the "
       "line of its key)\na = # c\n       ^\n"},
      {"a =\n[t]\n", false,
       "f:1:4: value expected after '=', found end of line\na =\n   ^\n"},
      {"a =", false, "f:1:4: value expected after '=', found end of input\na =\n   ^\n"},
      // headers
      {"[dependencies\nserde = 1\n", false,
       "f:1:14: expected ']' after key 'dependencies', found end of line\n"
       "[dependencies\n             ^\n"},
      {"[a.\"b\" c]\n", false,
       "f:1:8: expected '.' or ']' after key 'a.\"b\"', found 'c'\n[a.\"b\" c]\n       "
       "^\n"},
      // escapes
      {"s = \"a\\d\"\n", false, "f:1:7: bad escape '\\d'\ns = \"a\\d\"\n      ^\n"},
      {"s = \"\"\"\nab\\q\"\"\"\n", false,
       "f:1:5: bad escape '\\q'\ns = \"\"\"\n    ^\n"},
      {"s = \"\\\xC3\xA9\"\n", false,
       "f:1:6: bad escape '\\\xC3\xA9'\ns = \"\\\xC3\xA9\"\n     ^\n"},
      {"s = \"\\\x01\"\n", false,
       "f:1:6: bad escape: a backslash before byte 0x01\ns = \"\\?\"\n     ^\n"},
      // '=' missing after a key
      {"name \"x\"\n", false,
       "f:1:6: expected '=' after key 'name', found '\"'\nname \"x\"\n     ^\n"},
      {"my key = 1\n", false,
       "f:1:4: expected '=' after key 'my', found 'key' (a key holding spaces must be "
       "quoted)\nmy key = 1\n   ^\n"},
      {"a.b c = 1\n", false,
       "f:1:5: expected '=' after key 'a.b', found 'c' (a key holding spaces must be "
       "quoted)\na.b c = 1\n    ^\n"},
      {"a\n", false, "f:1:2: expected '=' after key 'a', found end of line\na\n ^\n"},
      // nothing to add: the message's own text
      {"s = \"abc\n", false, "f:1:5: unterminated quote\ns = \"abc\n    ^\n"},
      {"a = 01\n", true, "f:1:5: leading zero in integer\na = 01\n    ^\n"},
  };
  for (bool blocks : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.text) + (blocks ? " in blocks" : ""));
      std::unique_ptr<alloc_recorder> hooks;
      // Held by pointer so that the recorder exists only in the second pass, and until the end of
      // the iteration, which covers the parses below.
      if (blocks) hooks = std::make_unique<alloc_recorder>();
      detailed d = parse_detailed(c.text, c.strict ? strict() : toml_options{});
      EXPECT_EQ(d.rendered, c.rendered);
      // A named object, because parse_ex takes a pointer and the options must outlive the call.
      const toml_options held = strict();
      outcome plain = parse_ex(c.text, c.strict ? &held : nullptr);
      // Asking for a detail must not alter the record: the same text parsed without one has to
      // give the same message.
      EXPECT_STREQ(d.err.message, plain.err.message);
      if (!c.strict) expect_consistent(c.text, plain);
    }
  }
}

// A table that a header named on the way ([a.b]) and a later header
// defined stays placed at the first: the note finds its own header among the
// late headers that a tree keeping its text notes, and is left out of a
// per-block tree that keeps none.
TEST(ErrorDetail, ATableDefinedAfterAHeaderUnderItIsNotedAtItsOwnHeader) {
  const std::string text = "[a.b]\n[a]\n[a]\n";
  const std::string failure = "f:3:2: key exists: 'a'\n[a]\n ^\n";
  const std::string note = "f:2:1: note: first defined here\n[a]\n^\n";
  EXPECT_EQ(parse_detailed(text).rendered, failure + note);
  // Stays in force to the end of the test, so the editable parse below runs under it too and still
  // gives the note.
  alloc_recorder hooks; // one block per node
  EXPECT_EQ(parse_detailed(text).rendered, failure);
  toml_options editable{};
  // An editable tree keeps its text, and with it the place of the second header, even when its
  // nodes are separate blocks.
  editable.editable = 1;
  EXPECT_EQ(parse_detailed(text, editable).rendered, failure + note);
}

TEST(ErrorDetail, EveryEntryPointFillsItAndASuccessClearsIt) {
  const std::string text = "a = 1\na = 2\n";
  const std::string rendered =
      "f:2:1: key exists: 'a'\na = 2\n^\nf:1:1: note: first defined here\na = 1\n^\n";
  // Renders in one step, since 512 bytes are plenty for these short texts.
  auto render_with = [](const toml_error& err, const toml_error_detail& detail) {
    char buf[512];
    toml_error_render_detail(&err, &detail, "f", buf, sizeof buf);
    return std::string(buf);
  };
  toml_error_detail detail;
  std::memset(&detail, 'x', sizeof detail);
  // Restores the one field that the caller must supply. The rest stays filled with 'x', so what
  // the renderings below show has to come from the parse.
  detail.size = sizeof detail;
  toml_options opts{};
  opts.detail.record = &detail;
  toml_error err;

  // a stream
  FILE* fp = tmpfile();
  ASSERT_NE(fp, nullptr);
  fputs(text.c_str(), fp);
  rewind(fp);
  EXPECT_EQ(toml_parse_file_ex(fp, &opts, &err), nullptr);
  fclose(fp);
  EXPECT_EQ(render_with(err, detail), rendered);

  // an editable document
  EXPECT_EQ(toml_doc_parse(text.data(), text.size(), &opts, &err), nullptr);
  EXPECT_EQ(render_with(err, detail), rendered);

  // without a record of the caller's, the detail still gets its text
  EXPECT_EQ(toml_parse_ex(text.data(), text.size(), &opts, nullptr), nullptr);
  EXPECT_STREQ(detail.text, "key exists: 'a'");
  EXPECT_EQ(detail.note_line, 1);

  // a failure without a place: the message, and no note
  EXPECT_EQ(toml_parse_ex(nullptr, 3, &opts, &err), nullptr);
  EXPECT_STREQ(detail.text, "no text");
  // The detail still held a note from the call before. It must be reset here, or the rendering
  // would add a note that belongs to another document.
  EXPECT_EQ(detail.note_line, 0);
  EXPECT_EQ(render_with(err, detail), "f: no text\n");

  // a success clears everything but the size
  toml_table* root = toml_parse_ex("a = 1", 5, &opts, &err);
  ASSERT_NE(root, nullptr);
  toml_free(root);
  toml_error_detail cleared{};
  cleared.size = sizeof cleared;
  // Compares the records byte for byte, so text left behind a new terminator would be noticed as
  // well, which a comparison of strings would miss.
  EXPECT_EQ(std::memcmp(&detail, &cleared, sizeof detail), 0);
}

TEST(ErrorDetail, RenderingWithoutADetailIsTheRecordsRendering) {
  outcome o = parse_ex("x = 1\nx = 2\n");
  const std::string plain = render(o.err, "f");
  char buf[256];
  // With a null detail the function falls back to the record's own message, so a caller can use it
  // whether or not a detail was asked for.
  EXPECT_EQ(toml_error_render_detail(&o.err, nullptr, "f", buf, sizeof buf),
            plain.size());
  EXPECT_EQ(buf, plain);
  // one that no parse filled, or of a size this library does not know
  toml_error_detail empty{};
  // The zeroed record has size 0, which the renderer takes as a detail it cannot read and so
  // ignores it. Unlike the parser, it does not treat this as an error.
  EXPECT_EQ(toml_error_render_detail(&o.err, &empty, "f", buf, sizeof buf), plain.size());
  EXPECT_EQ(buf, plain);
  EXPECT_EQ(toml_error_render_detail(nullptr, &empty, "f", buf, sizeof buf), 0u);
}

// The options record keeps its size, so that a program built against an
// older header passes the same bytes.
TEST(ErrorDetail, TheOptionsRecordKeepsItsSize) {
  // A new option has to fit into these 56 bytes without moving reserved from byte 32, for instance
  // by using up space that had to be zero so far.
  EXPECT_EQ(sizeof(toml_options), 56u);
  EXPECT_EQ(offsetof(toml_options, reserved), 32u);
}

// ---- C++ ----------------------------------------------------------------------

TEST(CppErrors, TheResultCarriesTheRecordAndRendersIt) {
  toml_tree::parse_result r = toml_tree::parse("a = 1\nb = [1 2]\n");
  // The result converts to true only on success. On failure error holds the message as a string
  // and detail holds the record with code and position.
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error, "line 2: expected ',' or ']' after an array element, found '2'");
  EXPECT_EQ(r.detail.code, TOML_ERR_SYNTAX);
  EXPECT_EQ(r.detail.line, 2);
  EXPECT_EQ(r.detail.column, 8);
  EXPECT_EQ(r.render("conf.toml"),
            "conf.toml:2:8: expected ',' or ']' after an array element, found '2'\n"
            "b = [1 2]\n"
            "       ^\n");

  toml_tree::parse_result ok = toml_tree::parse("a = 1\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.detail.code, TOML_OK);
  // A success renders as an empty text, so a caller may print the result without testing it first.
  EXPECT_EQ(ok.render(), "");
}

TEST(CppErrors, ParseAndParseFileTakeTheOptions) {
  toml_tree::parse_result r = toml_tree::parse("a = 01\n", toml_tree::strict_options());
  EXPECT_FALSE(r);
  EXPECT_EQ(r.detail.code, TOML_ERR_INVALID_VALUE);
  EXPECT_EQ(r.error, "line 1: leading zero in integer");

  // The same trailing comma is accepted here and refused in the next parse: strict_options()
  // without an argument allows it, as TOML 1.1 does, while TOML 1.0 forbids it in an inline table.
  EXPECT_TRUE(toml_tree::parse("t = {a = 1,}", toml_tree::strict_options()));
  r = toml_tree::parse("t = {a = 1,}", toml_tree::strict_options(TOML_LANG_1_0));
  EXPECT_EQ(r.error, "line 1: trailing comma not allowed in inline table");

  FILE* fp = stream_of("a = 01\n");
  r = toml_tree::parse_file(fp, toml_tree::strict_options());
  std::fclose(fp);
  EXPECT_EQ(r.detail.code, TOML_ERR_INVALID_VALUE);

  // A text holding a NUL byte, read with its length.
  r = toml_tree::parse(std::string_view("a = 1\0", 6));
  EXPECT_EQ(r.error, "line 1: NUL byte not allowed");
  // The five characters of "a = 1" come first, so the NUL is at column 6.
  EXPECT_EQ(r.detail.column, 6);
}

// The C++ reading is strict TOML 1.1 unless told otherwise: a value that
// TOML declares invalid is refused where it stands, by parse, parse_file
// and edit alike; lenient_options() reads it as the C default does.
TEST(CppErrors, TheDefaultIsStrictAndTheLenientReadingAnOption) {
  struct row {
    // The lookup further down takes the text up to its first space as the key, so each row must
    // begin with a bare key followed by a space.
    const char* text;
    const char* error;
    // Marks the byte that breaks the value, not always its start. In 0.3.1 it is the second full
    // stop, at column 14, and in 2024-02-30 the day, at column 13, as that February has 29 days.
    // The integer beyond 64 bits is marked at its first digit, column 5.
    int column;
  };
  const row rows[] = {
      {"version = 0.3.1\n", "line 1: unexpected character in number", 14},
      {"license = MIT\n", "line 1: invalid value", 11},
      {"publish = False\n", "line 1: invalid value", 11},
      {"d = 2024-02-30\n", "line 1: day out of range", 13},
      {"n = 12345678901234567890\n", "line 1: integer out of range", 5},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.text);
    toml_tree::parse_result r = toml_tree::parse(w.text);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, w.error);
    EXPECT_EQ(r.detail.code, TOML_ERR_INVALID_VALUE);
    EXPECT_EQ(r.detail.column, w.column);
    FILE* fp = stream_of(w.text);
    // parse_file is called without options, so this also checks that its default is the strict
    // one, as in parse.
    EXPECT_EQ(toml_tree::parse_file(fp).error, w.error);
    std::fclose(fp);
    EXPECT_EQ(toml_tree::edit(w.text).error, w.error);
    toml_tree::parse_result lenient =
        toml_tree::parse(w.text, toml_tree::lenient_options());
    ASSERT_TRUE(lenient);
    // Read leniently, the value is there, of no kind its getters take.
    toml_tree::value v =
        lenient.doc.root().get(std::string_view(w.text, std::strcspn(w.text, " ")));
    // The lenient parse keeps the entry, so the value counts as present, and yet asking for a
    // string gives nothing. A program must not take presence as proof that a value can be read.
    EXPECT_NE(v.type(), toml_tree::kind::absent);
    EXPECT_FALSE(v.get_string());
  }
}

TEST(CppErrors, AFileThatCannotBeOpenedIsAReadFailure) {
  toml_tree::parse_result r = toml_tree::parse_file("/nonexistent/app.toml");
  EXPECT_EQ(r.detail.code, TOML_ERR_READ);
  EXPECT_EQ(r.error, "cannot open /nonexistent/app.toml: No such file or directory");
  // The text in the record and the string in the result have to be the same, so both ways of
  // reading the error agree.
  EXPECT_STREQ(r.detail.message, r.error.c_str());
  // The message already names the path, so the rendering does not put the name in front of it
  // again, unlike "dir: Is a directory" for a stream that fails on reading.
  EXPECT_EQ(r.render("/nonexistent/app.toml"),
            "cannot open /nonexistent/app.toml: No such file or directory\n");
}
