// Strict mode as the parser applies it: each rule at its place in a
// document, TOML 1.0 against 1.1, the same trees as the default parse for
// valid documents, never a tree where the default parse has none, and the
// toml-test cases of both versions.
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using test_support::dump_tree;

namespace fs = std::filesystem;

namespace {

// What a parse gives: the tree's dump, or the message with its position as
// "message @line:column".
std::string outcome(const std::string& text, const toml_options* opts) {
  std::unique_ptr<char[]> copy(new char[text.size() ? text.size() : 1]);
  std::memcpy(copy.get(), text.data(), text.size());
  toml_error err;
  toml_table* root = toml_parse_ex(copy.get(), text.size(), opts, &err);
  if (!root)
    return std::string(err.message) + " @" + std::to_string(err.line) + ":" +
           std::to_string(err.column);
  std::string dump = dump_tree(root);
  toml_free(root);
  return dump;
}

toml_options strict(int version) {
  toml_options opts{};
  opts.strict = 1;
  opts.version = version;
  return opts;
}

const toml_options strict_1_0 = strict(TOML_LANG_1_0);
const toml_options strict_1_1 = strict(TOML_LANG_1_1);

bool is_tree(const std::string& outcome) {
  return !outcome.empty() && (outcome[0] == '{' || outcome[0] == '~');
}

// A document that the default parse reads and strict mode refuses: the
// message and position under TOML 1.1 and under 1.0 ("" where that version
// reads it, with the default tree).
struct refusal {
  std::string text;
  const char* in_1_1;
  const char* in_1_0;
};

void expect_refusals(const std::vector<refusal>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string lenient = outcome(c.text, nullptr);
    ASSERT_TRUE(is_tree(lenient)) << lenient;
    EXPECT_EQ(outcome(c.text, &strict_1_1), *c.in_1_1 ? c.in_1_1 : lenient);
    EXPECT_EQ(outcome(c.text, &strict_1_0), *c.in_1_0 ? c.in_1_0 : lenient);
  }
}

} // namespace

TEST(StrictParse, ChecksEveryScalarWhereverItStands) {
  expect_refusals({
      // "a = 01"
      //      ^
      {"a = 01", "line 1: leading zero in integer @1:5",
       "line 1: leading zero in integer @1:5"},
      {"a.b.c = +0x1", "line 1: sign before radix prefix @1:9",
       "line 1: sign before radix prefix @1:9"},
      {"a = [1, 2, tru]", "line 1: invalid value @1:12", "line 1: invalid value @1:12"},
      {"a = [\n  1,\n  1979-13-01,\n]", "line 3: month out of range @3:8",
       "line 3: month out of range @3:8"},
      {"a = [[{b = 1.}]]", "line 1: fraction without digits @1:14",
       "line 1: fraction without digits @1:14"},
      {"t = {a = 1_}", "line 1: underscore not between digits @1:11",
       "line 1: underscore not between digits @1:11"},
      {"a = 'x\x01y'", "line 1: control character in string @1:7",
       "line 1: control character in string @1:7"},
      // a fault on a later line of a multi-line string
      {"a = '''\nline\n\x7F'''", "line 3: control character in string @3:1",
       "line 3: control character in string @3:1"},
      {"s = \"\\e\"", "", "line 1: invalid escape in string @1:6"},
      {"s = [\"\\x41\"]", "", "line 1: invalid escape in string @1:7"},
      {"t = 07:32", "", "line 1: seconds missing in time @1:10"},
      {"t = [1979-05-27T07:32Z]", "", "line 1: seconds missing in time @1:22"},
      // a float that no double holds, where it starts
      {"x = 9e99999", "line 1: float out of range @1:5",
       "line 1: float out of range @1:5"},
      {"a = 1\nx = -9e99999", "line 2: float out of range @2:5",
       "line 2: float out of range @2:5"},
      {"x = [1.0, 1e400]", "line 1: float out of range @1:11",
       "line 1: float out of range @1:11"},
      {"x = [\n  [2.5],\n  [1e-400, 1_0e400],\n]", "line 3: float out of range @3:12",
       "line 3: float out of range @3:12"},
      {"t = {a.b = 1e309}", "line 1: float out of range @1:12",
       "line 1: float out of range @1:12"},
  });
}

TEST(StrictParse, ChecksQuotedKeysAndRefusesMultiLineOnes) {
  expect_refusals({
      {"'a\x01' = 1", "line 1: control character in string @1:3",
       "line 1: control character in string @1:3"},
      {"[\"\\e\"]", "", "line 1: invalid escape in string @1:3"},
      {"x.\"\\x41\".y = 1", "", "line 1: invalid escape in string @1:4"},
      {"\"\"\"a\"\"\" = 1", "line 1: multi-line string not allowed as a key @1:1",
       "line 1: multi-line string not allowed as a key @1:1"},
      {"a.'''b'''.c = 1", "line 1: multi-line string not allowed as a key @1:3",
       "line 1: multi-line string not allowed as a key @1:3"},
      {"[t.\"\"\"u\"\"\"]", "line 1: multi-line string not allowed as a key @1:4",
       "line 1: multi-line string not allowed as a key @1:4"},
      {"t = {'''k''' = 1}", "line 1: multi-line string not allowed as a key @1:6",
       "line 1: multi-line string not allowed as a key @1:6"},
  });
}

TEST(StrictParse, ChecksCommentsCarriageReturnsAndUtf8) {
  expect_refusals({
      {"a = 1 # \x7F", "line 1: control character in comment @1:9",
       "line 1: control character in comment @1:9"},
      {"a = [ # \x01\n1]", "line 1: control character in comment @1:9",
       "line 1: control character in comment @1:9"},
      {"[t] # \x01", "line 1: control character in comment @1:7",
       "line 1: control character in comment @1:7"},
      // a carriage return only before a line feed
      {"a\r= 1", "line 1: carriage return without line feed @1:2",
       "line 1: carriage return without line feed @1:2"},
      {"a = 1\r", "line 1: carriage return without line feed @1:6",
       "line 1: carriage return without line feed @1:6"},
      {"a = 1 # c\r\rb = 2", "line 1: control character in comment @1:10",
       "line 1: control character in comment @1:10"},
      // raw bytes that are not UTF-8, wherever they stand
      {"# \xFF", "line 1: invalid UTF-8 @1:3", "line 1: invalid UTF-8 @1:3"},
      {"a = 1\ns = 'x\xED\xA0\x80'", "line 2: invalid UTF-8 @2:7",
       "line 2: invalid UTF-8 @2:7"},
      {"'\xC0\x80' = 1", "line 1: invalid UTF-8 @1:2", "line 1: invalid UTF-8 @1:2"},
      {"s = \"\"\"\n\n\xF4\x90\x80\x80\"\"\"", "line 3: invalid UTF-8 @3:1",
       "line 3: invalid UTF-8 @3:1"},
  });
  // The first offending byte decides between two faults.
  EXPECT_EQ(outcome("# \xFF\n[a]\nc = 1\nc = 2", &strict_1_1),
            "line 1: invalid UTF-8 @1:3");
  // A fault that the default parse finds before the bad byte comes first.
  EXPECT_EQ(outcome("a = [1 2]\n# \xFF", &strict_1_1),
            "line 1: expected ',' or ']' after an array element, found '2' @1:8");
  EXPECT_EQ(outcome("a = 1\na = 2 # \xFF", &strict_1_1), "line 2: key exists @2:1");
  EXPECT_EQ(outcome("\xFF = 1", &strict_1_1), "line 1: invalid UTF-8 @1:1");
  EXPECT_EQ(outcome("\xFF = 1", nullptr), "line 1: missing = @1:1");
  // Nor is a NUL byte read past.
  EXPECT_EQ(outcome(std::string("a = 1\0# \xFF", 9), &strict_1_1),
            "line 1: NUL byte not allowed @1:6");
}

TEST(StrictParse, EnforcesTheRulesOnDefiningTables) {
  expect_refusals({
      // dotted keys define their own tables, and only those
      {"[a.b]\nx = 1\n[a]\nb.y = 2",
       "line 4: dotted keys cannot extend a table created by a header @4:1",
       "line 4: dotted keys cannot extend a table created by a header @4:1"},
      {"[a.b.c]\n[a.b]\nx = 1\n[a]\nb.y = 2",
       "line 5: dotted keys cannot extend a table created by a header @5:1",
       "line 5: dotted keys cannot extend a table created by a header @5:1"},
      // refused at the segment that names the header's table, past the
      // implicit one before it
      {"[a.b.c]\nz = 9\n[[x]]\n[a]\nb.c.t = 1",
       "line 5: dotted keys cannot extend a table created by a header @5:3",
       "line 5: dotted keys cannot extend a table created by a header @5:3"},
      {"[a.b.c]\n[a]\nb.d = 1\nb.c.e = 1",
       "line 4: dotted keys cannot extend a table created by a header @4:3",
       "line 4: dotted keys cannot extend a table created by a header @4:3"},
      // an inline table is whole: no header extends it
      {"a = {x = 1}\n[a.b]", "line 2: a header cannot extend an inline table @2:2",
       "line 2: a header cannot extend an inline table @2:2"},
      {"a = {x = 1}\n[[a.b]]", "line 2: a header cannot extend an inline table @2:3",
       "line 2: a header cannot extend an inline table @2:3"},
      {"t = {a = {b = 1}}\n[t.a.c]",
       "line 2: a header cannot extend an inline table @2:2",
       "line 2: a header cannot extend an inline table @2:2"},
      {"[x]\nt = {a.b = 1}\n[x.t.a.c]",
       "line 3: a header cannot extend an inline table @3:4",
       "line 3: a header cannot extend an inline table @3:4"},
      // nor an array of tables written as a value
      {"a = [{x = 1}]\n[[a]]",
       "line 2: a header cannot extend an array of tables written as a value @2:3",
       "line 2: a header cannot extend an array of tables written as a value @2:3"},
      {"a = [{x = 1}]\n[a.b]",
       "line 2: a header cannot extend an array of tables written as a value @2:2",
       "line 2: a header cannot extend an array of tables written as a value @2:2"},
      // nor does an inline table define a table that headers created
      {"[x.a.b]\n[x]\na = {c = 1}",
       "line 3: an inline table cannot define a table created by a header @3:1",
       "line 3: an inline table cannot define a table created by a header @3:1"},
  });
}

// A table that only longer header paths named is not defined yet: dotted
// keys define it in every mode, with the same tree, and then strict mode
// refuses a header of its own for it, as for any table that dotted keys
// made.
TEST(StrictParse, DottedKeysDefineATableThatOnlyAHeaderPathNamed) {
  struct row {
    const char* text;
    const char* lenient;
    const char* in_strict; // under TOML 1.1 and 1.0; "" for the lenient tree
  };
  const row rows[] = {
      {"[a.b.c]\n[a]\nb.d = 1", "{a={b=~{d=1, c={}}}}", ""},
      {"[a.b.c.d]\n[a]\nb.c.x = 1\nb.y = 2", "{a={b=~{y=2, c=~{x=1, d={}}}}}", ""},
      {"[[a.b.c]]\n[a]\nb.d = 1", "{a={b=~{d=1, c=[t-: __anon__={}]}}}", ""},
      // headers may still add tables below it
      {"[a.b.c]\n[a]\nb.d = 1\n[a.b.e]\nf = 1", "{a={b=~{d=1, c={}, e={f=1}}}}", ""},
      {"[a.b.c]\n[a]\nb.d = 1\n[a.b]\ne = 2", "{a={b={d=1, e=2, c={}}}}",
       "line 4: key exists @4:4"},
      {"[a.b.c.d]\n[a]\nb.c.x = 1\n[a.b.c]", "{a={b=~{c={x=1, d={}}}}}",
       "line 4: key exists @4:6"},
      {"[a.b.c]\n[a]\nb.d = 1\n[[a.b]]", "line 4: key exists @4:5", ""},
      {"[a.b.c]\n[a]\nb.d = 1\nb = 2", "line 4: key exists @4:1", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    EXPECT_EQ(outcome(r.text, nullptr), r.lenient);
    const char* in_strict = *r.in_strict ? r.in_strict : r.lenient;
    EXPECT_EQ(outcome(r.text, &strict_1_1), in_strict);
    EXPECT_EQ(outcome(r.text, &strict_1_0), in_strict);
  }
}

TEST(StrictParse, Toml10RefusesTheFormsOfToml11) {
  expect_refusals({
      {"t = {\na = 1}", "", "line 1: newline not allowed in inline table @1:6"},
      {"t = {a = 1\n}", "", "line 1: newline not allowed in inline table @1:11"},
      {"t = {a = 1, # c\nb = 2}", "",
       "line 1: newline not allowed in inline table @1:16"},
      {"t = {a = 1,}", "", "line 1: trailing comma not allowed in inline table @1:11"},
      {"t = [{a = {b = 1,}}]", "",
       "line 1: trailing comma not allowed in inline table @1:17"},
  });
  // Arrays may span lines and end in a comma in both versions.
  EXPECT_EQ(outcome("a = [\n1,\n]", &strict_1_0), "{a=[vi: i:1]}");
  EXPECT_EQ(outcome("t = {}", &strict_1_0), "{t=!{}}");
}

TEST(StrictParse, ReadsValidDocumentsIntoTheDefaultTree) {
  const char* docs[] = {
      "[fruit]\napple.color = 'red'\napple.taste.sweet = true\n"
      "[fruit.apple.texture]\nsmooth = true\n",
      "a.b.c = 1\na.b.d = 2\na.e = 3",
      "[a.b]\nx = 1\n[a]\ny = 2\n[a.c]",
      "[[a]]\n[a.b]\nx = 1\n[[a]]\n[[a.b]]",
      "[[a.b]]\n[a]\nc = 1",
      "t = {a.b = 1, a.c = 2, d = {e = [1, {f = 2}]}}",
      "a = [{b = 1}, {c = [2]}]\nx = [[1], ['s']]",
      "\xEF\xBB\xBF"
      "a = 1\r\n# comment \xC3\xA9\r\nb = \"\\u00E9 \\U0001F600\"\r\n",
      "k = 1979-05-27 07:32:00Z\nd = 1979-05-27\nt = 07:32:00.5\n",
      "'' = 1\n\" \" .x = 2",
      "s = '''\nline\r\n'''\nm = \"\"\"a \\\n   b\"\"\"",
      "n = [0x1F, 0o17, 0b101, +1_000, -3.5e-2, inf, -nan]",
      "tiny = [1e-400, -1e-400, 5e-324]\nlarge = 1.7976931348623157e308",
      "[ a . \"b c\" . 'd' ]\n[[ e ]]",
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(testing::PrintToString(std::string(doc)));
    std::string lenient = outcome(doc, nullptr);
    ASSERT_TRUE(is_tree(lenient)) << lenient;
    EXPECT_EQ(outcome(doc, &strict_1_1), lenient);
    EXPECT_EQ(outcome(doc, &strict_1_0), lenient);
  }
}

// Strict mode only refuses more: every prefix of a document with every
// construct gives the default tree or no tree.
TEST(StrictParse, NeverReadsWhatTheDefaultRefuses) {
  const std::string doc = "# c\r\n"
                          "a = 1\n"
                          "b = [1, 'x', [2.5], {c = true}, ]\n"
                          "t = {d = 1979-05-27T07:32:00Z, e.f = \"\\u00E9\"}\n"
                          "s = \"\"\"\nml \\\n  x\"\"\"\n"
                          "[h.i]\n"
                          "j.k = 07:32:00\n"
                          "[[l]]\n"
                          "m = '''\nraw'''\n"
                          "[h]\n"
                          "n = -0.0e+1\n";
  ASSERT_TRUE(is_tree(outcome(doc, &strict_1_0)));
  for (size_t n = 0; n <= doc.size(); n++) {
    std::string prefix = doc.substr(0, n);
    SCOPED_TRACE(testing::PrintToString(prefix));
    std::string lenient = outcome(prefix, nullptr);
    for (const toml_options* opts : {&strict_1_0, &strict_1_1}) {
      std::string strict_outcome = outcome(prefix, opts);
      if (is_tree(strict_outcome)) {
        EXPECT_EQ(strict_outcome, lenient);
      }
    }
  }
}

// The shortcut that spares the full check of the commonest values accepts
// only what the check accepts.
TEST(StrictParse, APlainScalarIsOneThatTheCheckAccepts) {
  using toml::internal::is_plain_scalar;
  using toml::internal::strict_check_scalar;
  using toml::internal::strict_fault;
  using toml::internal::utf8_length;
  using version = toml::internal::toml_version;
  struct {
    const char* raw;
    bool plain;
  } cases[] = {
      {"0", true},
      {"-7", true},
      {"+123456789012345678", true},  // 18 digits
      {"1234567890123456789", false}, // 19: the check judges the range
      {"01", false},
      {"+", false},
      {"", false},
      {"1_0", false},
      {"\"\"", true},
      {"''", true},
      {"\"a 'b'\tc\"", true},
      {"'a \"b\" \\c'", true},
      {"\"\xC3\xA9\"", true}, // the document's UTF-8 check judges these bytes
      {"\"a\\tb\"", false},
      {"\"a\x01\"", false},
      {"'a\x7F'", false},
      {"\"\"\"a\"\"\"", false},
      {"'''a'''", false},
      {"'a", false},
      {"true", true},
      {"false", true},
      {"True", false},
      {"truex", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(is_plain_scalar(c.raw), c.plain);
    strict_fault fault;
    if (c.plain) {
      EXPECT_EQ(strict_check_scalar(c.raw, version::v1_0, &fault), 0);
    }
  }
  // Every text of up to four bytes from an alphabet of the bytes that
  // matter: what is plain (and UTF-8) passes the check in both versions.
  const std::string alphabet = "\"'\\01+- a\t\x01\x7F\xC3\xA9";
  std::vector<std::string> texts = {""};
  for (size_t from = 0, len = 0; len < 4; len++) {
    size_t to = texts.size();
    for (size_t i = from; i < to; i++)
      for (char c : alphabet)
        texts.push_back(texts[i] + c);
    from = to;
  }
  for (const auto& t : texts) {
    if (!is_plain_scalar(t)) continue;
    bool utf8 = true;
    for (const char* p = t.data(); p < t.data() + t.size();) {
      int n = utf8_length(p, t.data() + t.size());
      utf8 = utf8 && n > 0;
      p += n > 0 ? n : 1;
    }
    if (!utf8) continue;
    SCOPED_TRACE(testing::PrintToString(t));
    strict_fault fault;
    EXPECT_EQ(strict_check_scalar(t, version::v1_0, &fault), 0);
    EXPECT_EQ(strict_check_scalar(t, version::v1_1, &fault), 0);
  }
}

// ---- toml-test ----------------------------------------------------------------

namespace {

const fs::path suite_dir = TOML_TEST_SUITE_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The cases of one version's list whose names start with prefix.
std::vector<std::string> cases_of(const char* list, const std::string& prefix) {
  std::vector<std::string> names;
  std::istringstream lines(read_file(suite_dir / list));
  for (std::string name; std::getline(lines, name);)
    if (name.rfind(prefix, 0) == 0 && name.size() > 5 &&
        name.compare(name.size() - 5, 5, ".toml") == 0)
      names.push_back(name);
  return names;
}

struct suite_version {
  const char* list;
  const toml_options* opts;
};

const suite_version versions[] = {
    {"files-toml-1.0.0", &strict_1_0},
    {"files-toml-1.1.0", &strict_1_1},
};

} // namespace

TEST(StrictTomlTestSuite, RefusesEveryInvalidCaseOfItsVersion) {
  for (const auto& v : versions) {
    SCOPED_TRACE(v.list);
    std::vector<std::string> names = cases_of(v.list, "invalid/");
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
      std::string result = outcome(read_file(suite_dir / name), v.opts);
      EXPECT_FALSE(is_tree(result)) << name << " is read: " << result;
    }
  }
}

TEST(StrictTomlTestSuite, ReadsEveryValidCaseThatTheDefaultReadsIntoTheSameTree) {
  for (const auto& v : versions) {
    SCOPED_TRACE(v.list);
    std::vector<std::string> names = cases_of(v.list, "valid/");
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
      std::string text = read_file(suite_dir / name);
      std::string lenient = outcome(text, nullptr);
      EXPECT_EQ(outcome(text, v.opts), lenient) << name;
    }
  }
}
