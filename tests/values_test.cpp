// Key/value pairs, arrays and inline tables, through whole documents: the
// trees they build, the messages they fail with, and the nesting limit.
#include "internal.h"
#include "position_check.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

using test_support::doc_case;
using test_support::expect_cases;
using test_support::parse_to_dump;

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; i++)
    out += s;
  return out;
}

// n nested arrays around the element 1.
std::string nested_arrays(int n) {
  return "a = " + repeat("[", n) + "1" + repeat("]", n);
}

// n nested inline tables.
std::string nested_tables(int n) {
  return "a = " + repeat("{b = ", n) + "1" + repeat("}", n);
}

// A key of n segments.
std::string dotted(int n) {
  return repeat("k.", n - 1) + "k = 1";
}

// Runs fn on a thread whose stack is stack_bytes large.
void run_on_small_stack(size_t stack_bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

} // namespace

TEST(KeyValueParser, StoresTheRawTextOfEveryScalarForm) {
  expect_cases({
      {"a = 1", "{a=1}"},
      {"a = \"Tom\"", "{a=\"Tom\"}"},
      {"a = 'C:\\dir'", "{a='C:\\\\dir'}"},
      {"a = \"\"\"\nx\ny\"\"\"", "{a=\"\"\"\\nx\\ny\"\"\"}"},
      {"a = '''x'''''", "{a='''x'''''}"},
      {"a = 1979-05-27 07:32:00Z", "{a=1979-05-27 07:32:00Z}"},
      {"a = 1979-05-27 07:32:00Z  # c", "{a=1979-05-27 07:32:00Z}"},
      {"a = 1979-05-27   # c", "{a=1979-05-27}"},
      {"a = hello", "{a=hello}"},
      {"a = 1.2.3", "{a=1.2.3}"},
      {"a = +1_000", "{a=+1_000}"},
      {"a=true\r\nb=false\r\n", "{a=true, b=false}"},
  });
}

TEST(KeyValueParser, DottedKeysSelectOrCreateSubtables) {
  expect_cases({
      {"a.b.c = 1\na.b.d = 2", "{a={b={c=1, d=2}}}"},
      {"a . b = 1", "{a={b=1}}"},
      {"\"a.b\" = 1", "{\"a.b\"=1}"},
      {"a.\"b.c\".'d' = 1", "{a={\"b.c\"={d=1}}}"},
      {"A = 1\na = 2", "{A=1, a=2}"},
      {"a.b = 1\na.c = [1]\na.d = {}", "{a={b=1, c=[vi: i:1], d=!{}}}"},
      // an implicit table on the way is used and stays implicit
      {"[x.y.z]\n[x]\ny.w = 1", "{x={y=~{w=1, z={}}}}"},
      {"[a]\nb.c = 1", "{a={b={c=1}}}"},
  });
}

TEST(ArrayParser, GivesKindTypeAndElementLetters) {
  expect_cases({
      {"a = []", "{a=[--:]}"},
      {"a = [\n]", "{a=[--:]}"},
      {"a = [1, 2, ]", "{a=[vi: i:1, i:2]}"},
      {"a = [1, 'x']", "{a=[vm: i:1, s:'x']}"},
      {"a = ['a', \"b\", '''c''', \"\"\"d\"\"\"]",
       "{a=[vs: s:'a', s:\"b\", s:'''c''', s:\"\"\"d\"\"\"]}"},
      {"a = [true, false]", "{a=[vb: b:true, b:false]}"},
      {"a = [1.0, 2e1, +inf, nan]", "{a=[vd: d:1.0, d:2e1, d:+inf, d:nan]}"},
      {"a = [0x1F, 0o7, 0b1, -3]", "{a=[vi: i:0x1F, i:0o7, i:0b1, i:-3]}"},
      {"a = [1979-05-27, 2000-01-01]", "{a=[vD: D:1979-05-27, D:2000-01-01]}"},
      {"a = [true, 1, 1.5, 'x', 1979-05-27, 07:32:00, 1979-05-27T07:32:00Z, hello]",
       "{a=[vm: b:true, i:1, d:1.5, s:'x', D:1979-05-27, t:07:32:00, "
       "T:1979-05-27T07:32:00Z, u:hello]}"},
      {"a = [1979-05-27 07:32:00, 07:32:00.999, True]",
       "{a=[vm: T:1979-05-27 07:32:00, t:07:32:00.999, u:True]}"},
      {"a = [[1], [2]]", "{a=[a-: [vi: i:1], [vi: i:2]]}"},
      {"a = [[1], 2]", "{a=[mm: [vi: i:1], i:2]}"},
      {"a = [2, [1]]", "{a=[mi: i:2, [vi: i:1]]}"},
      {"a = [[], [[]]]", "{a=[a-: [--:], [a-: [--:]]]}"},
      {"a = [{x = 1}, {y = 2}]", "{a=[t-: !{x=1}, !{y=2}]}"},
      {"a = [{x = 1}, 2]", "{a=[mm: !{x=1}, i:2]}"},
      {"a = [1, {x = 1}]", "{a=[mi: i:1, !{x=1}]}"},
      {"a = [[1], {}]", "{a=[m-: [vi: i:1], !{}]}"},
  });
}

// Scalars after ", " on one line are read in one pass; whatever else ends
// an element (a line break, a comment, a tab, a triple-quoted string, a
// bracket) goes the token stream's way. Both give the same tree, the same
// messages and the same places.
TEST(ArrayParser, EveryEndOfARunOfScalarsReadsTheSame) {
  const std::vector<doc_case> cases = {
      {"a = [1,2,3]", "{a=[vi: i:1, i:2, i:3]}"},
      {"a = [1,  2 , 3]", "{a=[vi: i:1, i:2, i:3]}"},
      {"a = [1,\t2,\n3]", "{a=[vi: i:1, i:2, i:3]}"},
      {"a = [1, # c\n2]", "{a=[vi: i:1, i:2]}"},
      {"a = [1, \"\"\"x\ny\"\"\", 2, 'z']",
       "{a=[vm: i:1, s:\"\"\"x\\ny\"\"\", i:2, s:'z']}"},
      {"a = ['a', 1979-05-27 07:32:00, 2x, [3]]",
       "{a=[mm: s:'a', T:1979-05-27 07:32:00, u:2x, [vi: i:3]]}"},
      {"a = [1, 2,]", "{a=[vi: i:1, i:2]}"},
      {"a = [1, 2, ", "line 1: syntax error"},
      {"a = [1, \"x]", "line 1: unterminated quote"},
      {"a = [1, @]", "line 1: expected ',' or ']' after an array element, found '@'"},
  };
  expect_cases(cases);
  for (const auto& c : cases) {
    if (c.expected[0] != '{') continue;
    SCOPED_TRACE(c.text);
    toml_table* root = toml_parse(c.text.c_str(), nullptr, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(test_support::check_positions(root, c.text.data(), c.text.size()), "");
    toml_free(root);
  }
}

// The element letters must be the converters' verdict, including the number
// forms whose letter is read off their form.
TEST(ArrayParser, ElementLettersAreTheConvertersVerdict) {
  const char* texts[] = {
      "0",
      "+0",
      "-0",
      "00",
      "01",
      "-01",
      "7",
      "+12",
      "-987",
      "123456789012345678",
      "-123456789012345678",
      "1234567890123456789",
      "9223372036854775807",
      "9223372036854775808",
      "99999999999999999999",
      "1_000",
      "0.0",
      "-0.5",
      "00.5",
      "01.5",
      "1.",
      ".5",
      "1.5.",
      "3.14159265358979",
      "12345678.123456789",
      "123456789012345678.5",
      "1e3",
      "1.5e-3",
      "inf",
      "-nan",
      "0x1F",
      "true",
      "false",
      "'s'",
      "\"s\"",
      "1979-05-27",
      "07:32:00",
      "1979-05-27T07:32:00Z",
      "x",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    int expected = 'u';
    toml_timestamp ts;
    if (text[0] == '\'' || text[0] == '"')
      expected = 's';
    else if (toml_rtob(text, nullptr) == 0)
      expected = 'b';
    else if (toml_rtoi(text, nullptr) == 0)
      expected = 'i';
    else if (toml_rtod(text, nullptr) == 0)
      expected = 'd';
    else if (toml_rtots(text, &ts) == 0)
      expected = !ts.year ? 't' : !ts.hour ? 'D' : 'T';
    EXPECT_EQ(static_cast<char>(toml::internal::classify_scalar(text)),
              static_cast<char>(expected));
  }
}

TEST(ArrayParser, LineFeedsAndCommentsMayStandAroundElementsAndCommas) {
  expect_cases({
      {"a = [\n  1, # one\n  2\n  ,3\n]", "{a=[vi: i:1, i:2, i:3]}"},
      {"a = [ # open\n\n1\n,\n]\nb = 2", "{b=2, a=[vi: i:1]}"},
      {"a = [[\n1\n]\n,[2]]", "{a=[a-: [vi: i:1], [vi: i:2]]}"},
  });
}

TEST(InlineTableParser, FillsAReadOnlyTable) {
  expect_cases({
      {"a = {}", "{a=!{}}"},
      {"a = {x = 1, }", "{a=!{x=1}}"},
      {"a = {x = 1, y = 'z'}", "{a=!{x=1, y='z'}}"},
      {"a = {b = {c = 1}}", "{a=!{b=!{c=1}}}"},
      // subtables made by dotted keys inside the braces are not read-only
      {"a = {x.y = 1, z = [1,\n 2]}", "{a=!{z=[vi: i:1, i:2], x={y=1}}}"},
      {"a = {s = \"\"\"x\ny\"\"\"}", "{a=!{s=\"\"\"x\\ny\"\"\"}}"},
      // an implicit table is filled, keeping what it holds
      {"[x.a.b]\n[x]\na = {c = 1}", "{x={a=!{c=1, b={}}}}"},
  });
}

TEST(InlineTableParser, LineFeedsCommentsAndATrailingCommaMayStandAroundPairs) {
  expect_cases({
      {"a = {x = 1\n}", "{a=!{x=1}}"},
      {"a = {\n}", "{a=!{}}"},
      {"a = {x = 1,\n}", "{a=!{x=1}}"},
      {"a = {x = 1, # c\n}", "{a=!{x=1}}"},
      {"t = {\n a = 1, # c\n b = 2,\n}", "{t=!{a=1, b=2}}"},
      {"t = { # open\n\n a = 1\n , b = {\n c = [1,\n 2],\n },\n}\nx = 3",
       "{x=3, t=!{a=1, b=!{c=[vi: i:1, i:2]}}}"},
      {"t = [{\n a = 1,\n}, {b = 2}\n]", "{t=[t-: !{a=1}, !{b=2}]}"},
      {"t = {a.b = 1,\n a.c = 2}", "{t=!{a={b=1, c=2}}}"},
      {"t = {\r\n a = 1,\r\n}\r\n", "{t=!{a=1}}"},
  });
}

// A pair `key = scalar` in braces is read in one pass when a ',' or '}'
// follows its value, right after it or after one space; every other end
// goes the token stream's way, to the same tree and the same messages.
TEST(InlineTableParser, EveryEndOfAPairReadsTheSame) {
  expect_cases({
      {"a = {b = 1}", "{a=!{b=1}}"},
      {"a = { b = 1 }", "{a=!{b=1}}"},
      {"a = { b = 1 , c = 'x',d = \"y\" }", "{a=!{b=1, c='x', d=\"y\"}}"},
      {"a = { b = 1  }", "{a=!{b=1}}"},
      {"a = { b = 1\t}", "{a=!{b=1}}"},
      {"a = { b = 1 # c\n}", "{a=!{b=1}}"},
      {"a = { b = 1 , }", "{a=!{b=1}}"},
      {"a = {b = 2020-01-01 12:00:00}", "{a=!{b=2020-01-01 12:00:00}}"},
      {"a = { b = 1x, }", "{a=!{b=1x}}"}, // a raw text, judged when converted
      {"a = { b = 1, b = 2 }", "line 1: key exists"},
      {"a = { b = 1 x }",
       "line 1: expected ',' or '}' after an inline-table entry, found 'x'"},
      {"a = { b = 1 }x", "line 1: extra chars after value"},
      {"a = { b = 1 ",
       "line 1: expected ',' or '}' after an inline-table entry, found end of input"},
      {"a = { b = 1",
       "line 1: expected ',' or '}' after an inline-table entry, found end of input"},
  });
}

TEST(ValueParser, ReportsEachFaultWithItsMessage) {
  expect_cases({
      // duplicates, in any spelling of the key
      {"a = 1\na = 2", "line 2: key exists"},
      {"a = 1\n\"a\" = 2", "line 2: key exists"},
      {"a = 1\n'a' = 2", "line 2: key exists"},
      {"a.b.c = 1\na.b = 3", "line 2: key exists"},
      {"a = 1\na.b = 2", "line 2: key exists"},
      {"a = [1]\na.b = 2", "line 2: key exists"},
      {"a = {x = 1, x = 2}", "line 1: key exists"},
      {"a = [1]\na = {}", "line 2: key exists"},
      {"a = {}\na = [1]", "line 2: key exists"},
      // read-only tables refuse pairs, directly or through dotted keys
      {"a = {x = 1}\na.y = 2", "line 2: cannot insert new entry into existing table"},
      {"a = {b = {c = 1}}\na.b.d = 1",
       "line 2: cannot insert new entry into existing table"},
      {"a = {x.y = 1}\n\na.x.z = 2",
       "line 3: cannot insert new entry into existing table"},
      // keys
      {"a+b = 1", "line 1: bad key"},
      {"a. = 1", "line 1: expected a key after '.', found '='"},
      {"a.[b] = 1", "line 1: expected a key after '.', found '['"},
      {"a b", "line 1: missing ="},
      {"a\n= 1", "line 1: missing ="},
      {"! = 1", "line 1: missing ="},
      // values
      {"a =", "line 1: syntax error"},
      {"a = ]", "line 1: syntax error"},
      {"a = ,", "line 1: syntax error"},
      {"a =\n1", "line 1: syntax error"},
      {"a = 'x' 'y'", "line 1: extra chars after value"},
      {"a = !", "line 1: extra chars after value"},
      // a fault inside the value token comes before the key's own
      {"a+b = \"open", "line 1: unterminated quote"},
      {"a = 1\na = \"open", "line 2: unterminated quote"},
      // arrays
      {"a = [ , ]", "line 1: syntax error"},
      {"a = [=]", "line 1: syntax error"},
      {"a = [}]", "line 1: syntax error"},
      {"a = [1,,2]", "line 1: syntax error"},
      {"a = [1,", "line 1: syntax error"},
      {"a = [1,\n\n", "line 3: syntax error"},
      {"a = [1 2]", "line 1: expected ',' or ']' after an array element, found '2'"},
      {"a = [1",
       "line 1: expected ',' or ']' after an array element, found end of input"},
      {"a = [1\n",
       "line 2: expected ',' or ']' after an array element, found end of input"},
      {"a = [!]", "line 1: expected ',' or ']' after an array element, found '!'"},
      {"a = [[1] [2]]", "line 1: expected ',' or ']' after an array element, found '['"},
      {"a = [1]]", "line 1: extra chars after value"},
      {"a = [1].x", "line 1: extra chars after value"},
      // inline tables
      {"a = {, }", "line 1: expect a string"},
      {"a = {= 1}", "line 1: expect a string"},
      {"a = {[x] = 1}", "line 1: expect a string"},
      {"a = {x = 1 y = 2}",
       "line 1: expected ',' or '}' after an inline-table entry, found 'y'"},
      {"a = {x = !}",
       "line 1: expected ',' or '}' after an inline-table entry, found '!'"},
      {"a = {", "line 1: expect a string"},
      {"a = {x = }", "line 1: syntax error"},
      // across lines: a comma needs a pair before it and, but for a
      // trailing one, after it; a pair itself stays on one line
      {"a = {\n,\n}", "line 2: expect a string"},
      {"a = {,}", "line 1: expect a string"},
      {"a = {x = 1,\n,}", "line 2: expect a string"},
      {"a = {x = 1,, y = 2}", "line 1: expect a string"},
      {"a = {\nx = 1\ny = 2}",
       "line 3: expected ',' or '}' after an inline-table entry, found 'y'"},
      {"a = {\nx\n= 1}", "line 2: missing ="},
      {"a = {\nx.\ny = 1}", "line 2: expected a key after '.', found end of line"},
      {"a = {x =\n1}", "line 1: syntax error"},
      {"a = {\n\n# c\n", "line 4: expect a string"},
      {"a = {x = 1\n\n",
       "line 3: expected ',' or '}' after an inline-table entry, found end of input"},
      {"a = {\n x = 1,\n x = 2,\n}", "line 3: key exists"},
      {"a = {\n x = 1,\n}\na.y = 2",
       "line 4: cannot insert new entry into existing table"},
      {"a = {\n s = \"\"\"\n\n\"\"\",\n t = [\n1,\n],\n}\nb = 1\nb = 2",
       "line 10: key exists"},
      {"a = {x = [1,\n2}",
       "line 2: expected ',' or ']' after an array element, found '}'"},
  });
}

TEST(NestingLimit, TheDeepestNestingParsesAndOneMoreLevelIsRefused) {
  const std::string too_deep = "line 1: nesting too deep; max allowed is 64.";
  EXPECT_EQ(TOML_MAX_NESTING, 64);

  std::string deep_array = parse_to_dump(nested_arrays(64));
  EXPECT_EQ(deep_array, "{a=" + repeat("[a-: ", 63) + "[vi: i:1" + repeat("]", 64) + "}");
  EXPECT_EQ(parse_to_dump(nested_arrays(65)), too_deep);

  EXPECT_EQ(parse_to_dump(nested_tables(64)),
            "{a=" + repeat("!{b=", 63) + "!{b=1" + repeat("}", 64) + "}");
  EXPECT_EQ(parse_to_dump(nested_tables(65)), too_deep);

  // A dotted key counts a level for each of its segments: 64 segments are
  // 63 subtables and the pair in the last of them.
  EXPECT_EQ(parse_to_dump(dotted(64)), "{" + repeat("k={", 63) + "k=1" + repeat("}", 64));
  EXPECT_EQ(parse_to_dump(dotted(65)), too_deep);
}

TEST(NestingLimit, ArraysInlineTablesAndDottedSegmentsCountTogether) {
  // A key of 20 segments, 10 times an array holding an inline table with a
  // key of 2 segments (4 levels each), then n arrays.
  auto mixed = [](int n) {
    return repeat("k.", 19) + "k = " + repeat("[{x.y = ", 10) + repeat("[", n) + "1" +
           repeat("]", n) + repeat("}]", 10);
  };
  EXPECT_EQ(parse_to_dump(mixed(4)).substr(0, 1), "{");
  EXPECT_EQ(parse_to_dump(mixed(5)), "line 1: nesting too deep; max allowed is 64.");
}

TEST(NestingLimit, TheRefusalNamesTheLineOfTheTokenOneLevelTooDeep) {
  EXPECT_EQ(parse_to_dump("a = [\n[\n" + repeat("[", 63) + "]]\n]"),
            "line 3: nesting too deep; max allowed is 64.");
  EXPECT_EQ(parse_to_dump("x = 1\n" + dotted(65)),
            "line 2: nesting too deep; max allowed is 64.");
  EXPECT_EQ(parse_to_dump("x = [\n" + repeat("[", 63) + "\n{b = 1}" + repeat("]", 64)),
            "line 3: nesting too deep; max allowed is 64.");
}

// The levels of a finished value are given back: deep values one after
// another, and side by side in one array, each fit under the limit.
TEST(NestingLimit, LevelsAreGivenBackAfterEachValue) {
  std::string doc = dotted(64) + "\n" + repeat("j.", 63) + "j = 1\n" + nested_arrays(64) +
                    "\nb = [" + repeat("[", 63) + repeat("]", 63) + ", " +
                    repeat("[", 63) + repeat("]", 63) +
                    "]\nc = " + repeat("{d.e = ", 21) + "[1]" + repeat("}", 21) + "\n" +
                    "e = " + repeat("{b = ", 64) + "1" + repeat("}", 64) + "\n";
  std::string out = parse_to_dump(doc);
  EXPECT_EQ(out.substr(0, 1), "{") << out;
}

TEST(NestingLimit, AMillionLevelsEndInTheClearError) {
  const std::string too_deep = "line 1: nesting too deep; max allowed is 64.";
  const int million = 1000000;
  EXPECT_EQ(parse_to_dump("a = " + repeat("[", million)), too_deep);
  EXPECT_EQ(parse_to_dump("a = " + repeat("{b = ", million)), too_deep);
  EXPECT_EQ(parse_to_dump(repeat("k.", million) + "k = 1"), too_deep);
  EXPECT_EQ(parse_to_dump("a = " + repeat("[{b = ", million)), too_deep);
}

// The deepest documents that are accepted, and a million-level one that is
// refused, each parse and are released on a thread with a 256 KiB stack.
TEST(NestingLimit, TheDeepestDocumentsFitIn256KiBOfStack) {
  std::vector<std::string> docs = {
      nested_arrays(64),
      nested_tables(64),
      dotted(64),
      "a = " + repeat("[{b = ", 32) + "1" + repeat("}]", 32),
      "[a.b.c.d.e.f.g.h.i.j]\n" + repeat("k.", 31) + "k = " + repeat("[{b = ", 16) + "1" +
          repeat("}]", 16),
      "[[a.b.c.d.e.f.g.h.i.j]]\n" + repeat("k = {", 64) + repeat("}", 64),
  };
  std::vector<std::string> results(docs.size());
  std::string refused;
  run_on_small_stack(256 * 1024, [&] {
    for (size_t i = 0; i < docs.size(); i++) {
      char err[200];
      toml_table* root = toml_parse(docs[i].c_str(), err, sizeof err);
      results[i] = root ? "ok" : err;
      toml_free(root);
    }
    char err[200];
    toml_table* root =
        toml_parse(("a = " + repeat("[{b = ", 1000000)).c_str(), err, sizeof err);
    refused = root ? "parsed" : err;
  });
  for (size_t i = 0; i < docs.size(); i++)
    EXPECT_EQ(results[i], "ok") << i;
  EXPECT_EQ(refused, "line 1: nesting too deep; max allowed is 64.");
}
