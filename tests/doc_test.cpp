// A document edited in place: edits by path accumulate, each sees those
// before it, and after every edit the document's tree is the tree of its
// text. Each case compares the whole final text byte for byte, in both
// storages of the tree.
#include "alloc_hooks.h"
#include "doc.h"
#include "internal.h"
#include "toml_tree.hpp"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace toml::internal;

namespace {

// The op picks the toml_doc_ call that run makes. Its numeric value also appears in the trace of
// the random runs further down, where 6 stands for insert, so moving an enumerator changes how
// such a trace reads.
enum class op {
  raw,
  string,
  integer,
  floating,
  boolean,
  remove,
  insert,
  add_table,
  append_table,
  comment_line,
  comment_above
};

// Which of value and n counts depends on the op: integer and boolean read n, insert reads both,
// and floating takes its number from the text in value. As an insert position, -1 appends: in the
// ports case, 8080 at -1 gives [80, 443, 8080], 22 at 0 gives [22, 80, 443, 8080], and removing
// ports[2] then drops 443. Both pointers are borrowed, so the strings behind them must outlive the
// step.
struct step {
  op what;
  const char* path;
  const char* value = nullptr; // a value text, a string, or a comment
  long long n = 0;             // an integer, a bool, an index
};

// With fails set, the steps before the last must still succeed; the last must return -1 with
// expect as its message and leave the text as the earlier steps made it. The text goes to the
// parser through strlen, so doc cannot hold a NUL byte.
struct doc_case {
  const char* doc;
  std::vector<step> steps;
  const char* expect; // the whole final text, or the message of the last step
  bool fails = false;
};

// Turns a step into a library call and hands back its result: 0 for an edit made, -1 for one
// refused or failed. err is passed on as it is, and some callers give null when the code alone is
// enough.
int run(toml_doc* d, const step& s, toml_error* err) {
  switch (s.what) {
  case op::raw: return toml_doc_set_raw(d, s.path, s.value, err);
  case op::string:
    // The length comes from strlen, so value must not be null here and a case cannot put a NUL
    // inside a string.
    return toml_doc_set_string(d, s.path, s.value, std::strlen(s.value), err);
  case op::integer: return toml_doc_set_int(d, s.path, s.n, err);
  case op::floating: return toml_doc_set_double(d, s.path, std::atof(s.value), err);
  case op::boolean: return toml_doc_set_bool(d, s.path, static_cast<int>(s.n), err);
  case op::remove: return toml_doc_remove(d, s.path, err);
  case op::insert:
    return toml_doc_insert_raw(d, s.path, static_cast<int>(s.n), s.value, err);
  case op::add_table: return toml_doc_add_table(d, s.path, err);
  case op::append_table: return toml_doc_append_table(d, s.path, err);
  case op::comment_line:
    return toml_doc_set_comment(d, s.path, TOML_COMMENT_LINE, s.value, err);
  case op::comment_above:
    return toml_doc_set_comment(d, s.path, TOML_COMMENT_ABOVE, s.value, err);
  }
  // Reached only when what holds no enumerator. There is no default label above, so a compiler
  // that checks switches over enums can point out an op added without its case.
  return -1;
}

// Shared by many cases and by several tests below. It holds a comment on an entry's line, a
// comment above an entry, and an array of two tables, so bin[0] and bin[1] exist while bin[2] is
// one past the end. A change here must be carried into the expected texts that spell the manifest
// out.
const char* const cargo = "[package]\n"
                          "name = \"demo\"  # the crate\n"
                          "version = \"0.1.0\"\n"
                          "\n"
                          "[dependencies]\n"
                          "rand = \"0.8\"\n"
                          "\n"
                          "[dev-dependencies]\n"
                          "# for the tests\n"
                          "proptest = \"1\"\n"
                          "\n"
                          "[[bin]]\n"
                          "name = \"a\"\n"
                          "\n"
                          "[[bin]]\n"
                          "name = \"b\"\n";

// Three tests walk this table: one edits in both storages, one fails the allocations in turn
// (leaving out the cases marked fails), and one compares pending edits with edits read one by one.
// A new row therefore runs in these tests without further code. The expected text of a row that
// succeeds must also parse in strict mode.
const doc_case cases[] = {
    // Edits accumulate: each sees the ones before.
    {cargo,
     {{op::string, "package.version", "0.2.0"},
      {op::string, "package.version", "0.3.0"},
      {op::string, "dependencies.serde", "1.0"},
      {op::raw, "dependencies.rand", "\"0.9\""}},
     "[package]\n"
     "name = \"demo\"  # the crate\n"
     "version = \"0.3.0\"\n"
     "\n"
     "[dependencies]\n"
     "rand = \"0.9\"\n"
     "serde = \"1.0\"\n"
     "\n"
     "[dev-dependencies]\n"
     "# for the tests\n"
     "proptest = \"1\"\n"
     "\n"
     "[[bin]]\n"
     "name = \"a\"\n"
     "\n"
     "[[bin]]\n"
     "name = \"b\"\n"},
    // Typed values: the shortest quoted form, integers, floats, bools.
    {"a = 1\n",
     {{op::string, "s", "it's \"x\""},
      {op::integer, "i", nullptr, -42},
      {op::floating, "f", "0.1"},
      {op::boolean, "b", nullptr, 1},
      {op::integer, "a", nullptr, 7}},
     "a = 7\ns = \"it's \\\"x\\\"\"\ni = -42\nf = 0.1\nb = true\n"},
    // Elements by index, in a table of an array of tables.
    {cargo,
     {{op::string, "bin[1].name", "c"}, {op::raw, "bin[0].path", "'src/a.rs'"}},
     "[package]\n"
     "name = \"demo\"  # the crate\n"
     "version = \"0.1.0\"\n"
     "\n"
     "[dependencies]\n"
     "rand = \"0.8\"\n"
     "\n"
     "[dev-dependencies]\n"
     "# for the tests\n"
     "proptest = \"1\"\n"
     "\n"
     "[[bin]]\n"
     "name = \"a\"\n"
     "path = 'src/a.rs'\n"
     "\n"
     "[[bin]]\n"
     "name = \"c\"\n"},
    {"ports = [80, 443]\n",
     {{op::integer, "ports[1]", nullptr, 8443}},
     "ports = [80, 8443]\n"},
    // Missing tables are made: a header of the whole path after the last
    // section of the table above, or dotted keys where it is dotted or inline.
    {"[tool.linter]\nx = 1\n\n[other]\ny = 2\n",
     {{op::integer, "tool.formatter.indent", nullptr, 4}},
     "[tool.linter]\nx = 1\n\n[tool.formatter]\nindent = 4\n\n[other]\ny = 2\n"},
    {"a = 1\n", {{op::integer, "x.y.z", nullptr, 2}}, "a = 1\n\n[x.y]\nz = 2\n"},
    {"a = 1\n",
     {{op::integer, "x.y.z", nullptr, 2},
      {op::integer, "x.y.w", nullptr, 3},
      {op::integer, "x.v", nullptr, 4}},
     "a = 1\n\n[x.y]\nz = 2\nw = 3\n\n[x]\nv = 4\n"},
    {"p = { q = 1 }\n", {{op::integer, "p.r.s", nullptr, 2}}, "p = { q = 1, r.s = 2 }\n"},
    {"t.a = 1\n", {{op::integer, "t.b.c", nullptr, 2}}, "t.a = 1\nt.b.c = 2\n"},
    {"x = 1\n",
     {{op::add_table, "a.b"},
      {op::add_table, "a.b"},
      {op::append_table, "a.c"},
      {op::append_table, "a.c"}},
     "x = 1\n\n[a.b]\n\n[[a.c]]\n\n[[a.c]]\n"},
    {"p = { q = 1 }\n", {{op::add_table, "p.r"}}, "p = { q = 1, r = {} }\n"},
    // Past the keys a header may hold, dotted keys.
    {"a = 1\n",
     {{op::integer, "b.c.d.e.f.g.h.i.j.k.l.m", nullptr, 1},
      {op::add_table, "n.o.p.q.r.s.t.u.v.w.x"}},
     "a = 1\nb.c.d.e.f.g.h.i.j.k.l.m = 1\n\n[n.o.p.q.r.s.t.u.v.w]\nx = {}\n"},
    // A header that starts the text has no blank line before it.
    {"", {{op::integer, "b.c", nullptr, 1}, {op::add_table, "d"}}, "[b]\nc = 1\n\n[d]\n"},
    {"\xEF\xBB\xBF", {{op::append_table, "e"}}, "\xEF\xBB\xBF[[e]]\n"},
    // Arrays: a new one made by an append.
    {"a = 1\n", {{op::insert, "list", "'x'", -1}}, "a = 1\nlist = ['x']\n"},
    // Compound values replace scalars and the other way round.
    {"a = 1\nb = [1, 2]\n",
     {{op::raw, "a", "{ x = 1 }"}, {op::raw, "b", "3"}, {op::integer, "a.y", nullptr, 2}},
     "a = { x = 1, y = 2 }\nb = 3\n"},
    // CRLF documents get CRLF lines; a byte order mark stays first.
    {"[a]\r\nx = 1\r\n",
     {{op::integer, "a.y", nullptr, 2}, {op::integer, "b.z", nullptr, 3}},
     "[a]\r\nx = 1\r\ny = 2\r\n\r\n[b]\r\nz = 3\r\n"},
    {"\xEF\xBB\xBFx = 1\n[a]\n",
     {{op::integer, "y", nullptr, 2}},
     "\xEF\xBB\xBFx = 1\ny = 2\n[a]\n"},
    // Whole entries removed: a table with its header and the comment
    // lines above its entries, an [[element]], a line with its comment.
    {cargo,
     {{op::remove, "dev-dependencies"},
      {op::remove, "bin[0]"},
      {op::remove, "package.name"}},
     "[package]\n"
     "version = \"0.1.0\"\n"
     "\n"
     "[dependencies]\n"
     "rand = \"0.8\"\n"
     "\n"
     "[[bin]]\n"
     "name = \"b\"\n"},
    // Array elements in place, in the array's layout.
    {"ports = [80, 443]\nlist = [\n  'a',\n  'b',\n]\n",
     {{op::insert, "ports", "8080", -1},
      {op::insert, "ports", "22", 0},
      {op::remove, "ports[2]"},
      {op::insert, "list", "'c'", -1},
      {op::remove, "list[0]"}},
     "ports = [22, 80, 8080]\nlist = [\n  'b',\n  'c',\n]\n"},
    // Comments set with new keys, and kept with their entry.
    {cargo,
     {{op::string, "package.edition", "2021"},
      {op::comment_line, "package.edition", "the language"},
      {op::comment_above, "dependencies.rand", "random numbers\nfor tests"},
      {op::comment_line, "package.name", ""}},
     "[package]\n"
     "name = \"demo\"\n"
     "version = \"0.1.0\"\n"
     "edition = \"2021\" # the language\n"
     "\n"
     "[dependencies]\n"
     "# random numbers\n"
     "# for tests\n"
     "rand = \"0.8\"\n"
     "\n"
     "[dev-dependencies]\n"
     "# for the tests\n"
     "proptest = \"1\"\n"
     "\n"
     "[[bin]]\n"
     "name = \"a\"\n"
     "\n"
     "[[bin]]\n"
     "name = \"b\"\n"},
    {"[a]\r\nx = [1]\r\n",
     {{op::remove, "a.x[0]"}, {op::comment_above, "a.x", "c"}},
     "[a]\r\n# c\r\nx = []\r\n"},
    // Refusals, each of the last step; the document stays as it was.
    {cargo,
     {{op::raw, "package.version", "0.3.1"}},
     "not a TOML value: unexpected character in number",
     true},
    {cargo,
     {{op::raw, "package..x", "1"}},
     "malformed path: '.' with no key before it",
     true},
    {cargo, {{op::raw, "package.name.x", "1"}}, "no table at package.name", true},
    {cargo, {{op::raw, "bin[5].x", "1"}}, "no table at bin[5]", true},
    {cargo, {{op::raw, "nothing[0]", "1"}}, "no array at nothing[0]", true},
    {cargo,
     {{op::raw, "\"a", "1"}},
     "malformed path: a quoted key without its closing \"",
     true},
    {cargo, {{op::add_table, "package.name"}}, "key 'name' exists", true},
    {"a = 1\n", {{op::string, "s", "\xff"}}, "not UTF-8", true},
    {cargo, {{op::remove, "package.nothing"}}, "no key 'nothing'", true},
    {cargo, {{op::remove, "bin[2]"}}, "no element 2", true},
    {cargo, {{op::insert, "package.name", "1", 0}}, "not an array of values", true},
    {cargo, {{op::comment_line, "package.name", "a\rb"}}, "bad comment", true},
    {cargo, {{op::add_table, "bin[0]"}}, "the path must end in a key", true},
    {cargo, {{op::append_table, "package"}}, "'package' is not an array of tables", true},

};

// Returns a copy, which lets a test keep the text from before an edit and compare it afterwards.
// When the library gives no text, the marker stands in for it, so a comparison fails with a
// readable message instead of building a string from null.
std::string doc_text(toml_doc* d) {
  size_t n = 0;
  const char* t = toml_doc_text(d, &n, nullptr);
  return t ? std::string(t, n) : std::string("(no text)");
}

} // namespace

// Runs the steps of a case on one document, so that later steps work on what earlier ones left.
// The checks after each step catch a tree that no longer matches its text at the edit that caused
// it; the comparison with the whole expected text comes once, at the end.
TEST(Doc, EditsAccumulateAndTheTreeIsTheTreeOfTheText) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const doc_case& c : cases) {
      SCOPED_TRACE(std::string(c.doc) + (mode == tree_mode::blocks ? " (blocks)" : ""));
      toml_error e;
      // The internal doc_parse is called because it takes the storage mode as an argument, which
      // the toml_doc_parse calls in the other tests do not pass.
      toml_doc* d = doc_parse(c.doc, std::strlen(c.doc), nullptr, &e, mode);
      ASSERT_NE(d, nullptr) << e.message;
      for (size_t i = 0; i < c.steps.size(); i++) {
        const step& s = c.steps[i];
        SCOPED_TRACE(s.path);
        std::string before = doc_text(d);
        int rc = run(d, s, &e);
        // Only the last step of a refusal case comes in here. Its earlier steps go on to the
        // checks for success below, so a case can first build up the state in which the refusal is
        // due.
        if (c.fails && i + 1 == c.steps.size()) {
          EXPECT_EQ(rc, -1);
          EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
          EXPECT_STREQ(e.message, c.expect);
          EXPECT_EQ(doc_text(d), before);
          continue;
        }
        ASSERT_EQ(rc, 0) << e.message;
        EXPECT_EQ(e.code, TOML_OK);
        // The tree shows every edit so far: it is the tree of the text.
        const toml_table* root = toml_doc_root(d, &e);
        ASSERT_NE(root, nullptr) << e.message;
        // The left side dumps the tree that the document holds, the right side one parsed afresh
        // from its present text. Comparing dumps makes the check independent of where the nodes
        // lie in memory.
        EXPECT_EQ(test_support::dump_tree(root),
                  test_support::parse_to_dump(doc_text(d)));
      }
      if (!c.fails) {
        EXPECT_EQ(doc_text(d), c.expect);
        // The braces set the options to zero before strict is switched on. This parse checks the
        // expected text itself: a row that spells out TOML the strict parser refuses fails here,
        // even if the editor produces the same bytes.
        toml_options strict{};
        strict.strict = 1;
        toml_table* t = toml_parse_ex(c.expect, std::strlen(c.expect), &strict, &e);
        EXPECT_NE(t, nullptr) << e.message;
        toml_free(t);
      }
      toml_doc_free(d);
    }
  }
}

// Many scalar edits are kept as splices: the tree is read again only when
// it is asked for, and then shows them all.
TEST(Doc, ScalarEditsWaitForTheNextRead) {
  // The values are the key numbers, so a splice put at the wrong place shows up as a value under
  // the wrong key.
  std::string text;
  for (int i = 0; i < 200; i++)
    text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  toml_error e;
  toml_doc* d = toml_doc_parse(text.data(), text.size(), nullptr, &e);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(toml_doc_root(d, nullptr), nullptr);
  // Negating a value adds one byte, except for k0, where -0 prints as 0. By the time k198 is set,
  // the 65 edits from k3 to k195 have each made the text a byte longer, so the position of its
  // value in the original text is no longer its position in the edited one.
  for (int i = 0; i < 200; i += 3)
    ASSERT_EQ(toml_doc_set_int(d, ("k" + std::to_string(i)).c_str(), -i, &e), 0);
  // A second edit of one value replaces its splice.
  ASSERT_EQ(toml_doc_set_raw(d, "k3", "'three'", &e), 0);
  std::string want;
  for (int i = 0; i < 200; i++)
    want += "k" + std::to_string(i) + " = " +
            (i == 3 ? "'three'" : std::to_string(i % 3 == 0 ? -i : i)) + "\n";
  // The text is compared before the root is asked for again, so it is checked while the tree has
  // not yet been requested after the edits. The root call that follows must then show them too.
  EXPECT_EQ(doc_text(d), want);
  const toml_table* root = toml_doc_root(d, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(toml_raw_in(root, "k6"), "-6");
  toml_doc_free(d);
}

// For each case, the first allocation fails, then the second, and so on, until a run gets through
// with no failure. Whether the parse, an edit or the request for the text is hit, the error must
// be out of memory for an edit, its text must be as it was, and no block may remain after the
// document is freed.
TEST(Doc, EveryFailedAllocationIsReportedAndLeavesNothing) {
  using test_support::alloc_recorder;
  int swept = 0;
  for (const doc_case& c : cases) {
    // These cases end in an argument error by design, which the check for an out of memory code
    // below would take for a wrong result.
    if (c.fails) continue;
    SCOPED_TRACE(c.doc);
    // The text before each step, for an edit that fails to leave.
    std::vector<std::string> before;
    {
      // A run without failures records the text before each step: before[i] is what the document
      // must still hold if step i runs out of memory.
      toml_doc* d = toml_doc_parse(c.doc, std::strlen(c.doc), nullptr, nullptr);
      ASSERT_NE(d, nullptr);
      for (const step& s : c.steps) {
        before.push_back(doc_text(d));
        ASSERT_EQ(run(d, s, nullptr), 0);
      }
      toml_doc_free(d);
    }
    for (long n = 1;; n++) {
      SCOPED_TRACE("failing allocation " + std::to_string(n));
      // Declared inside the loop and ahead of the parse, the recorder starts its counts anew for
      // each n and outlives the document, whose blocks must be back before the counts are read.
      alloc_recorder rec;
      rec.fail_nth(n);
      toml_error e;
      toml_doc* d = toml_doc_parse(c.doc, std::strlen(c.doc), nullptr, &e);
      // A failed parse leaves done false, which skips the steps and the text. A failed step does
      // the same to the steps after it, since the loop condition tests done first.
      bool done = d != nullptr;
      for (size_t i = 0; done && i < c.steps.size(); i++) {
        if (run(d, c.steps[i], &e) != 0) {
          done = false;
          EXPECT_TRUE(e.code == TOML_ERR_OUT_OF_MEMORY) << e.message;
          // The one failure is past: the document is as it was.
          EXPECT_EQ(doc_text(d), before[i]);
        }
      }
      if (done) {
        size_t len = 0;
        const char* t = toml_doc_text(d, &len, &e);
        if (t)
          EXPECT_EQ(std::string(t, len), c.expect);
        else
          done = false;
      }
      // d is null here when the parse was the call that failed, so this also exercises
      // toml_doc_free on null.
      toml_doc_free(d);
      EXPECT_EQ(rec.live_blocks(), 0u);
      EXPECT_EQ(rec.bad_releases(), 0);
      // Both conditions are needed. A run can finish although an allocation failed, if the library
      // managed without that block; then later allocations are still untried and n must go on.
      // Only a finished run with no failure shows that n has passed the last allocation.
      if (done && rec.failures() == 0) break;
      // Without this return, a broken case could keep the loop going without end, as the condition
      // above might never hold.
      if (::testing::Test::HasFailure()) return;
      swept++;
    }
  }
  // Guards against a sweep that tests nothing: if the recorder failed no allocation, each case
  // would end at n = 1 and swept would stay 0.
  EXPECT_GT(swept, 50);
}

// The C++ document: typed values of every integral type, lists and inline
// tables, [[nodiscard]] results, and views of the tree as it stands.
TEST(DocCpp, TypedValuesAndViews) {
  toml_tree::edit_parse_result r = toml_tree::edit(cargo);
  ASSERT_TRUE(r) << r.error;
  toml_tree::editable_document& doc = r.doc;
  // A null text marks a value that must be refused. The one such row holds 18446744073709551615,
  // above 9223372036854775807, the largest signed 64-bit integer; the row after it holds the
  // smallest one, which must be accepted.
  struct row {
    const char* path;
    toml_tree::value_text value;
    const char* text;
  };
  const row rows[] = {
      {"a.u8", static_cast<unsigned char>(200), "200"},
      {"a.i16", static_cast<short>(-300), "-300"},
      {"a.u64", 18446744073709551615ull, nullptr},
      {"a.i64", INT64_MIN, "-9223372036854775808"},
      {"a.d", 2.5, "2.5"},
      {"a.b", false, "false"},
      {"a.s", "tab\there", "\"tab\there\""},
      {"a.list", {1, "two", 3.0}, "[1, \"two\", 3.0]"},
      {"a.dep", toml_tree::inline_table{{"version", "1.0"}, {"features", {"derive"}}},
       "{ version = \"1.0\", features = [\"derive\"] }"},
      {"a.empty", toml_tree::inline_table{}, "{}"},
      {"a.raw", toml_tree::value_text::raw("0x2A"), "0x2A"},
  };
  // The rows share one document, so the first creates table a and the later ones add keys to it. A
  // refused row leaves the loop body early because it has no line to look for.
  for (const row& w : rows) {
    SCOPED_TRACE(w.path);
    toml_tree::edit_status s = doc.set(w.path, w.value);
    if (!w.text) {
      EXPECT_FALSE(s);
      EXPECT_EQ(s.error(), "integer out of range");
      continue;
    }
    ASSERT_TRUE(s) << s.error();
    // Skipping two characters drops the "a." that the paths of these rows begin with: "a.u8" with
    // text 200 gives the line "u8 = 200". The line break at the end keeps a longer value from
    // matching by its first digits.
    std::string line = std::string(w.path + 2) + " = " + w.text + "\n";
    EXPECT_NE(doc.text().find(line), std::string::npos) << line;
  }
  EXPECT_EQ(doc.root().at_path("a.dep.features[0]").get_string(), "derive");
  EXPECT_EQ(doc.set("a.s", "\xff").error(), "not UTF-8");
  // The text given to set_raw must be one value and nothing more. Here 1 is a complete value, and
  // the 2 after it is what gets refused.
  toml_tree::edit_status bad = doc.set_raw("a.s", "1 2");
  EXPECT_EQ(bad.error(), "not a TOML value: extra chars after value");
}

// Scalars replaced many times over a big document cost far less than a
// parse each: here only that the text is right at the sizes where the
// splices grow.
TEST(Doc, ManySplicesOverABigDocument) {
  std::string text;
  for (int i = 0; i < 5000; i++)
    text += "[t" + std::to_string(i) + "]\nv = " + std::to_string(i) + "\n";
  toml_doc* d = toml_doc_parse(text.data(), text.size(), nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  // Goes from the end to the front, so each new splice lies before the ones already kept. The
  // edits hit 4999, 4992 and so on down to 1, which makes 715, and a four-digit value shrinks by
  // three bytes when it becomes 1.
  for (int i = 4999; i >= 0; i -= 7)
    ASSERT_EQ(toml_doc_set_int(d, ("t" + std::to_string(i) + ".v").c_str(), 1, nullptr),
              0);
  std::string want;
  // Works out from i alone which values were replaced: 4999 - 4992 is 7, so t4992 holds 1, while
  // 4999 - 4991 is 8, so t4991 keeps its own number.
  for (int i = 0; i < 5000; i++)
    want += "[t" + std::to_string(i) +
            "]\nv = " + ((4999 - i) % 7 == 0 ? "1" : std::to_string(i)) + "\n";
  EXPECT_EQ(doc_text(d), want);
  toml_doc_free(d);
}

// Comments read from the document as it stands: on the entry's line and
// the block above it, of pairs, headers and [[elements]].
TEST(Doc, CommentsAreRead) {
  const char* text = "# top\n"
                     "a = 1 # one\n"
                     "\n"
                     "# the table\n"
                     "# of b\n"
                     "[b] # header\n"
                     "x = 2\n"
                     "[[c]] #first\n"
                     "[[c]]\n";
  // Two outcomes must not be mixed up: an entry that has no comment gives an empty string, as b.x
  // does, while a path that names no entry gives null and a message. The expected texts come
  // without the '#' and the blank after it, and several lines above an entry are joined by a line
  // break.
  struct row {
    const char* path;
    toml_comment_place where;
    const char* expect; // null: refused with message
    const char* message;
  };
  const row rows[] = {
      {"a", TOML_COMMENT_LINE, "one", ""},
      {"a", TOML_COMMENT_ABOVE, "top", ""},
      {"b", TOML_COMMENT_ABOVE, "the table\nof b", ""},
      {"b", TOML_COMMENT_LINE, "header", ""},
      {"b.x", TOML_COMMENT_LINE, "", ""},
      {"c[0]", TOML_COMMENT_LINE, "first", ""},
      {"c[1]", TOML_COMMENT_LINE, "", ""},
      {"nope", TOML_COMMENT_LINE, nullptr, "no key 'nope'"},
      {"c[2]", TOML_COMMENT_LINE, nullptr, "an array element has no comment of its own"},
  };
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    toml_doc* d = doc_parse(text, std::strlen(text), nullptr, nullptr, mode);
    ASSERT_NE(d, nullptr);
    for (const row& r : rows) {
      SCOPED_TRACE(r.path);
      toml_error e;
      // Starting at 99 makes the check for 0 on a refusal meaningful, since it then proves that
      // the call wrote the length.
      size_t len = 99;
      char* c = toml_doc_comment(d, r.path, r.where, &len, &e);
      if (r.expect) {
        ASSERT_NE(c, nullptr) << e.message;
        EXPECT_EQ(std::string(c, len), r.expect);
      } else {
        EXPECT_EQ(c, nullptr);
        EXPECT_EQ(len, 0u);
        EXPECT_STREQ(e.message, r.message);
      }
      // The caller owns the returned text. After a refusal c is null, which std::free accepts.
      std::free(c);
    }
    // Reading comments must not change the document, so its text is compared with the source after
    // the rows are done.
    EXPECT_EQ(doc_text(d), text);
    toml_doc_free(d);
  }
}

// Splices that grow and shrink the text, mixed, in any order: the text
// shown is the text made by replacing each value in turn.
TEST(Doc, SplicesThatGrowAndShrinkMixed) {
  // The seed is fixed, so a failing round comes back when the same program is run again.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; round++) {
    std::vector<std::string> values;
    std::string text;
    for (int i = 0; i < 60; i++) {
      // One to twelve copies of a digit from 1 to 9, such as 555. Without a zero there can be no
      // leading zero, and twelve digits stay well inside 64 bits, so each value is a valid TOML
      // integer while its length still varies.
      values.push_back(std::string(1 + rng() % 12, static_cast<char>('1' + rng() % 9)));
      text += "k" + std::to_string(i) + " = " + values.back() + "\n";
    }
    toml_doc* d = toml_doc_parse(text.data(), text.size(), nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    for (int e = 0; e < 40; e++) {
      int k = static_cast<int>(rng() % 60);
      // values is the model that the document is checked against: it is changed first and then
      // passed to the edit, and the wanted text is built from it alone.
      values[k] = std::string(1 + rng() % 12, static_cast<char>('1' + rng() % 9));
      ASSERT_EQ(toml_doc_set_raw(d, ("k" + std::to_string(k)).c_str(), values[k].c_str(),
                                 nullptr),
                0);
      // Asks for the text after about one edit in eight, so it is requested with varying numbers
      // of edits made since the last request.
      if (rng() % 8 == 0) {
        std::string want;
        for (int i = 0; i < 60; i++)
          want += "k" + std::to_string(i) + " = " + values[i] + "\n";
        ASSERT_EQ(doc_text(d), want);
      }
    }
    std::string want;
    for (int i = 0; i < 60; i++)
      want += "k" + std::to_string(i) + " = " + values[i] + "\n";
    EXPECT_EQ(doc_text(d), want);
    toml_doc_free(d);
  }
}

// Edits not shown yet by the tree give the text that the same edits give
// with the tree read again after each: the cases above, and random runs of
// edits over a manifest. Sets, new tables and appends of a run are made
// on one parse.
TEST(Doc, PendingEditsGiveTheTextOfEditsReadOneByOne) {
  // Applies the same steps to two documents and requires the same results, messages and final
  // text. The lambda returns nothing because a failed ASSERT_ leaves its function with a plain
  // return; that ends only the lambda, so the random runs look at HasFailure after the call.
  auto run_both = [](const char* text, const std::vector<step>& steps, bool* same) {
    toml_doc* read = toml_doc_parse(text, std::strlen(text), nullptr, nullptr);
    toml_doc* pending = toml_doc_parse(text, std::strlen(text), nullptr, nullptr);
    *same = true;
    for (const step& s : steps) {
      toml_error e1, e2;
      int r1 = run(read, s, &e1);
      // Asking for the root here makes this document show its tree after each step. The other one
      // is never asked, so it goes into the next step with its edits still pending.
      ASSERT_NE(toml_doc_root(read, nullptr), nullptr);
      int r2 = run(pending, s, &e2);
      EXPECT_EQ(r1, r2) << s.path << ": " << e1.message << " / " << e2.message;
      if (r1 != 0) {
        EXPECT_STREQ(e1.message, e2.message);
      }
    }
    EXPECT_EQ(doc_text(pending), doc_text(read));
    toml_doc_free(read);
    toml_doc_free(pending);
  };
  // The refusal cases are run as well: both documents must then refuse the same step with the same
  // message.
  for (const doc_case& c : cases) {
    SCOPED_TRACE(c.doc);
    bool same;
    run_both(c.doc, c.steps, &same);
  }
  const char* docs[] = {
      cargo,
      "a = 1\r\n[t]\r\nb = { c = 1 }\r\nl = [\r\n  1,\r\n  2,\r\n]\r\n",
      "\xEF\xBB\xBF# top\nd.e = 1\nd.f = [1, 2]\n[[arr]]\nx = 1",
      "",
      "p = {}\nq = []\n[t.u]\nv = 1\n[t]\nw = 2\n",
  };
  // Many of these tables are absent from a given document, or are scalars or inline tables there,
  // so the runs compare refusals as well as edits. The empty name stands for the top level and
  // yields a path without a leading dot.
  const char* tables[] = {
      "package", "dependencies", "bin[0]", "bin[1]", "x",      "x.y", "t",
      "t.b",     "t.u",          "d",      "p",      "arr[0]", "",    "dev-dependencies"};
  const char* keys[] = {"name", "v", "w", "rand", "l", "t", "f", "q", "b", "u"};
  std::mt19937 rng(11);
  for (int round = 0; round < 500; round++) {
    // The divisors 5, 14 and 10 here and below are the lengths of docs, tables and keys, and must
    // change along with those arrays. With 500 rounds, each document gets 100 runs.
    const char* doc = docs[round % 5];
    std::vector<step> steps;
    // Owns the text that the steps point into. The paths are complete before the first c_str() is
    // taken, because a vector that grows moves its strings, and the pointers already stored in
    // steps could then dangle.
    std::vector<std::string> paths;
    for (int i = 0; i < 8; i++) {
      std::string table = tables[rng() % 14];
      std::string key = keys[rng() % 10];
      if (rng() % 6 == 0) key += "[" + std::to_string(rng() % 3) + "]";
      paths.push_back(table.empty() ? key : table + "." + key);
    }
    for (int i = 0; i < 8; i++) {
      const char* p = paths[i].c_str();
      switch (rng() % 9) {
      case 0:
        steps.push_back({op::integer, p, nullptr, static_cast<long long>(i)});
        break;
      case 1: steps.push_back({op::string, p, "s"}); break;
      case 2: steps.push_back({op::insert, p, "7", -1}); break;
      case 3: steps.push_back({op::add_table, p}); break;
      case 4: steps.push_back({op::append_table, p}); break;
      case 5: steps.push_back({op::comment_line, p, "c"}); break;
      case 6: steps.push_back({op::comment_above, p, "a\nb"}); break;
      // Sets a compound value, so that a later step of the run may find a table or an array where
      // there was a scalar or nothing.
      case 7: steps.push_back({op::raw, p, rng() % 2 ? "{ z = 1 }" : "[1, [2]]"}); break;
      default: steps.push_back({op::remove, p}); break;
      }
    }
    // Lists the run for the failure message as op number and path, so an insert at package.v reads
    // "6 package.v; ". The values are left out.
    std::string shown;
    for (const step& s : steps)
      shown += std::to_string(static_cast<int>(s.what)) + " " + s.path + "; ";
    SCOPED_TRACE(shown);
    bool same;
    run_both(doc, steps, &same);
    // Stops at the first round that fails, so that its trace is not buried under those of later
    // rounds.
    if (::testing::Test::HasFailure()) return;
  }
}

// The steps mix a replaced value, new keys, a new table, another [[bin]] and an array made by an
// insert, none of which may cause a further parse.
TEST(Doc, AddedKeysAndTablesWaitForOneRead) {
  toml_doc* d = toml_doc_parse(cargo, std::strlen(cargo), nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  const step steps[] = {{op::string, "package.version", "0.2.0"},
                        {op::string, "dependencies.serde", "1"},
                        {op::string, "dependencies.log", "0.4"},
                        {op::integer, "tool.fmt.width", nullptr, 100},
                        {op::append_table, "bin"},
                        {op::insert, "package.keywords", "'cli'", -1},
                        {op::add_table, "profile.release"}};
  for (const step& s : steps)
    ASSERT_EQ(run(d, s, nullptr), 0) << s.path;
  // Checked before the test asks for the text or the tree, so the count covers just the initial
  // parse and the seven edits. A count of 2 would mean that one of the edits had the document read
  // again.
  EXPECT_EQ(doc_reads(d), 1);
  toml_options strict{};
  strict.strict = 1;
  std::string text = doc_text(d);
  toml_table* t = toml_parse_ex(text.data(), text.size(), &strict, nullptr);
  EXPECT_NE(t, nullptr) << text;
  toml_free(t);
  toml_doc_free(d);
}

// Covers the way from a file on disk to an edited document, and then the error for a file that
// cannot be opened.
TEST(DocCpp, EditFileReadsTheFileOrSaysWhy) {
  std::string path = std::string(TOML_BINARY_DIR) + "/doc_test_edit_file.toml";
  // Opened in binary mode so that the line break is written as the single byte which the
  // comparison below expects.
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  std::fputs("a = 1 # one\n", fp);
  std::fclose(fp);
  toml_tree::edit_parse_result r = toml_tree::edit_file(path.c_str());
  ASSERT_TRUE(r) << r.error;
  ASSERT_TRUE(r.doc.set("a", 2));
  EXPECT_EQ(r.doc.text(), "a = 2 # one\n");
  EXPECT_EQ(r.doc.comment("a"), "one");
  std::remove(path.c_str());
  toml_tree::edit_parse_result missing = toml_tree::edit_file("/nonexistent/x.toml");
  EXPECT_FALSE(missing);
  // The end of the message is the system's own text for a missing file, so this check depends on
  // the platform's wording.
  EXPECT_EQ(missing.error, "cannot open /nonexistent/x.toml: No such file or directory");
  EXPECT_EQ(missing.detail.code, TOML_ERR_READ);
  // The message already names the file, so render must add just the line break and not put the
  // path in front a second time.
  EXPECT_EQ(missing.render("/nonexistent/x.toml"),
            "cannot open /nonexistent/x.toml: No such file or directory\n");
}

// A stream read into a document: its bytes become the tree's text, and a
// stream that does not parse fails as toml_parse_file_ex fails, in both
// storages and when every allocation in turn fails.
TEST(Doc, AStreamIsReadIntoADocument) {
  using test_support::alloc_recorder;
  const std::string text = "[a]\r\nx = 1\r\n";
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    std::fwrite(text.data(), 1, text.size(), fp);
    // After the write the stream stands at its end. Without the rewind the reader would find no
    // bytes, and C also requires a repositioning between writing to a stream and reading from it.
    std::rewind(fp);
    toml_error e;
    toml_doc* d = doc_parse_file(fp, nullptr, &e, mode);
    ASSERT_NE(d, nullptr) << e.message;
    ASSERT_EQ(toml_doc_set_int(d, "a.x", 2, &e), 0);
    ASSERT_EQ(toml_doc_set_int(d, "b.y", 3, &e), 0);
    EXPECT_EQ(doc_text(d), "[a]\r\nx = 2\r\n\r\n[b]\r\ny = 3\r\n");
    toml_doc_free(d);
    // The stream remains the caller's to close; the parse leaves it open.
    std::fclose(fp);
  }
  std::FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  // The count is written out because the text holds a NUL: six bytes for the first line and six
  // for the second, with its NUL and line break. strlen would stop at 10.
  std::fwrite("a = 1\nb = \0\n", 1, 12, fp);
  toml_error got, want;
  std::rewind(fp);
  // Both calls read the same stream from its start, so code, message and offset can be compared
  // field by field.
  EXPECT_EQ(toml_doc_parse_file(fp, nullptr, &got), nullptr);
  std::rewind(fp);
  EXPECT_EQ(toml_parse_file_ex(fp, nullptr, &want), nullptr);
  EXPECT_EQ(got.code, want.code);
  EXPECT_STREQ(got.message, want.message);
  EXPECT_EQ(got.offset, want.offset);
  for (long n = 1;; n++) {
    std::rewind(fp);
    std::FILE* good = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), good);
    std::rewind(good);
    alloc_recorder rec;
    rec.fail_nth(n);
    toml_error e;
    toml_doc* d = toml_doc_parse_file(good, nullptr, &e);
    // Closed before the document is looked at, since the parse has finished with the stream by the
    // time it returns.
    std::fclose(good);
    // The first parse that succeeds ends the sweep. Up to then, each failure must report out of
    // memory and leave no block behind.
    if (d) {
      toml_doc_free(d);
      EXPECT_EQ(rec.live_blocks(), 0u);
      break;
    }
    EXPECT_EQ(e.code, TOML_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(rec.live_blocks(), 0u);
    if (::testing::Test::HasFailure()) break;
  }
  std::fclose(fp);
}

// The refusals of missing arguments and of texts no value or key can be,
// each with its message, the document as it was.
TEST(Doc, MissingArgumentsAreRefusedByName) {
  // The 8 is the length of the text with its line break. The rows below share this document, and
  // one comparison after them is enough, because an edit made by a call that should have been
  // refused would still show in the text.
  toml_doc* d = toml_doc_parse("a = [1]\n", 8, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  toml_timestamp bad;
  toml_timestamp_clear(&bad);
  // Month 13 makes a timestamp that has a date set but is no real date, for the row that expects
  // toml_doc_set_timestamp to refuse it.
  toml_timestamp_set_date(&bad, 2024, 13, 1);
  struct row {
    const char* what;
    // A std::function lets the rows hold lambdas with different captures. Those that use d or bad
    // capture by reference, so the rows must not outlive these two.
    std::function<int(toml_error*)> call;
    const char* message;
  };
  const row rows[] = {
      {"no document", [](toml_error* e) { return toml_doc_set_int(nullptr, "a", 1, e); },
       "no document"},
      {"no path", [&](toml_error* e) { return toml_doc_set_int(d, nullptr, 1, e); },
       "no path"},
      {"no value", [&](toml_error* e) { return toml_doc_set_raw(d, "b", nullptr, e); },
       "no value"},
      {"no value to insert",
       [&](toml_error* e) { return toml_doc_insert_raw(d, "a", -1, nullptr, e); },
       "no value"},
      {"no timestamp",
       [&](toml_error* e) { return toml_doc_set_timestamp(d, "t", nullptr, e); },
       "no value"},
      {"a month out of range",
       [&](toml_error* e) { return toml_doc_set_timestamp(d, "t", &bad, e); },
       "not a TOML date or time"},
      {"a byte no bare key holds",
       [&](toml_error* e) { return toml_doc_set_int(d, "\xff", 1, e); },
       "malformed path: a bare key holds only letters, digits, '_' and '-'"},
      {"a key with a line break",
       [&](toml_error* e) { return toml_doc_set_int(d, "\"a\\nb\"", 1, e); },
       "malformed path: a key holding a line break or U+0000"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    toml_error e;
    EXPECT_EQ(r.call(&e), -1);
    EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
    EXPECT_STREQ(e.message, r.message);
  }
  EXPECT_EQ(doc_text(d), "a = [1]\n");
  toml_doc_free(d);

  toml_error e;
  EXPECT_EQ(toml_format_key(nullptr, nullptr, &e), nullptr);
  EXPECT_STREQ(e.message, "no key");
  EXPECT_EQ(toml_format_key("a\nb", nullptr, &e), nullptr);
  EXPECT_STREQ(e.message, "bad key 'a\nb'");
  EXPECT_EQ(toml_format_string("\xff", 1, nullptr, &e), nullptr);
  EXPECT_STREQ(e.message, "not UTF-8");
  size_t n = 0;
  // A space cannot stand in a bare key, so the key comes back in quotes, five bytes in all. The
  // caller owns the text and gives it back through toml_release.
  char* k = toml_format_key("a b", &n, &e);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(std::string(k, n), "\"a b\"");
  toml_release(k);
}
