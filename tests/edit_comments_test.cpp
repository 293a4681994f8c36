// The comments of entries read from and written into a document's text:
// each set compares the whole new text byte for byte, in a chunked tree and
// in a per-block tree parsed to be editable; the new text must parse to the
// same tree and give the comment back.
#include "alloc_hooks.h"
#include "edit_comments.h"
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace toml::internal;

namespace {

constexpr comment_place above = comment_place::above;
constexpr comment_place line = comment_place::line;

// The table at path: keys separated by '.', an element of an array of
// tables by [N] after its key; "" for the root.
const toml_table* table_at(const toml_table* root, const std::string& path) {
  // Walks one path segment per pass, with i at the segment's first byte. For "bin[1]" the key is
  // "bin", the text between the brackets gives 1, and i ends at 6, the end of the path. For "t.p"
  // the first pass stops at the dot and the second takes "p". An empty path skips the loop and
  // gives the root itself.
  const toml_table* t = root;
  size_t i = 0;
  // A segment that finds nothing leaves t null, which ends the walk, so the result is null rather
  // than the last table reached.
  while (t && i < path.size()) {
    size_t end = path.find_first_of(".[", i);
    // With no separator left, npos serves as the length and substr takes the rest of the path.
    std::string key = path.substr(i, end == std::string::npos ? end : end - i);
    i = end == std::string::npos ? path.size() : end;
    // A bracket means that the key names an array of tables, so the lookup goes through the array
    // and its element instead of a table.
    if (i < path.size() && path[i] == '[') {
      size_t close = path.find(']', i);
      t = toml_table_at(toml_array_in(t, key.c_str()),
                        std::atoi(path.substr(i + 1, close - i - 1).c_str()));
      i = close + 1;
    } else {
      t = toml_table_in(t, key.c_str());
    }
    // The dot is skipped here for both branches, since a dot may follow a plain key or a closing
    // bracket.
    if (i < path.size() && path[i] == '.') i++;
  }
  return t;
}

// Parses doc with only the editable option set, building the kind of tree that mode asks for. A
// failed parse is recorded but does not stop the test, so callers check for null before they use
// the root. They release it with toml_free.
toml_table* parse(const char* doc, tree_mode mode) {
  toml_options opts{};
  opts.editable = 1;
  toml_error e;
  toml_table* root =
      parse_buffer(doc, std::strlen(doc), &opts, &e, max_document_size, mode);
  EXPECT_NE(root, nullptr) << e.message;
  return root;
}

// The comment of the entry, or null with err filled.
char* read(const toml_table* root, const char* table, const char* key,
           comment_place where, size_t* len, toml_error* err) {
  editor ed(root, err);
  if (!ed.start(table_at(root, table))) return nullptr;
  text_buffer out;
  if (!read_comment(ed, key, where, out)) return nullptr;
  // An empty comment still has to come back as a non-null text of length 0, because null is how
  // callers recognise a failure.
  size_t n = 0;
  char* text = out.release(&n);
  // release takes no error argument, so a null from it is reported through the editor, which fills
  // the caller's err.
  if (!text) ed.out_of_memory();
  // Callers that compare the result as a C string pass null for len.
  if (len) *len = n;
  return text;
}

// The new text with the comment set, or null with err filled.
char* set(const toml_table* root, const char* table, const char* key, comment_place where,
          const char* text, size_t* len, toml_error* err) {
  // Each call makes its own editor over a const root, so the tree still stands for the old
  // document afterwards and can be read or edited again. The text from finish belongs to the
  // caller.
  editor ed(root, err);
  if (!ed.start(table_at(root, table))) return nullptr;
  if (!set_comment(ed, key, where, text)) return nullptr;
  return ed.finish(len);
}

// One edit that must succeed. The text has to read back exactly as given, so a row's text is
// written in the form that a read returns.
struct set_case {
  const char* doc;
  const char* table; // path of the table: "" for the root
  const char* key;   // null: the table's header
  comment_place where;
  // Given without the '#' and the one space after it; "" removes the comment. For the place above,
  // each '\n' starts another comment line and an empty line becomes a bare '#': "a\n\nb" is
  // written as "# a", "#", "# b".
  const char* text;
  const char* expect; // the whole new text
};

// These rows also feed the allocation sweep. Indentation comes from the entry and not from the old
// comment: in the p[1] row "# one" starts at column 0, yet its replacement gets the two blanks of
// the header below it. A byte order mark directly before the letter a is split into two literals,
// because a hex escape takes in every hex digit that follows and "\xBFa" would be a single escape.
const set_case sets[] = {
    // A line comment after the value: added, replaced with the spacing
    // before its '#' kept, removed with the blanks before it.
    {"a = 1\nb = 2\n", "", "a", line, "one", "a = 1 # one\nb = 2\n"},
    {"a = 1    #old\nb = 2\n", "", "a", line, "new", "a = 1    # new\nb = 2\n"},
    {"a = 1   # old\nb = 2\n", "", "a", line, "", "a = 1\nb = 2\n"},
    {"a = 1  \nb = 2\n", "", "a", line, "x", "a = 1 # x\nb = 2\n"},
    {"a = 1", "", "a", line, "end", "a = 1 # end"},
    {"a = 1\n", "", "a", line, "", "a = 1\n"},
    {"a = 1\n", "", "a", line, "\ttab \xC3\xA9 ", "a = 1 # \ttab \xC3\xA9 \n"},
    // After the last byte of a value over several lines.
    {"a = [ # in\n  1,\n]\nb = 2\n", "", "a", line, "after",
     "a = [ # in\n  1,\n] # after\nb = 2\n"},
    {"s = \"\"\"\n# x\n\"\"\" # c\n", "", "s", line, "d",
     "s = \"\"\"\n# x\n\"\"\" # d\n"},
    {"t = { x = 1 } # c\n", "", "t", line, "inline", "t = { x = 1 } # inline\n"},
    {"[t]\n  p.q = 1\n", "t.p", "q", line, "dotted", "[t]\n  p.q = 1 # dotted\n"},
    // After a header, named by its key or by the table itself.
    {"[t] # old\nx = 1\n", "t", nullptr, line, "new", "[t] # new\nx = 1\n"},
    {"[t]\nx = 1\n", "", "t", line, "t", "[t] # t\nx = 1\n"},
    {"[\"a]b\" ]\nx = 1\n", "", "a]b", line, "q", "[\"a]b\" ] # q\nx = 1\n"},
    {"[[bin]]\nn = 1\n[[bin]]  # second\nn = 2\n", "bin[1]", nullptr, line, "two",
     "[[bin]]\nn = 1\n[[bin]]  # two\nn = 2\n"},
    {"[[bin]]\nn = 1\n[[bin]]  # second\nn = 2\n", "bin[0]", nullptr, line, "one",
     "[[bin]] # one\nn = 1\n[[bin]]  # second\nn = 2\n"},
    {"[a.b]\nx = 1\n[a]\ny = 2\n", "", "a", line, "own",
     "[a.b]\nx = 1\n[a] # own\ny = 2\n"},
    // CR LF and a byte order mark stay.
    {"a = 1 # x\r\nb = 2\r\n", "", "a", line, "y", "a = 1 # y\r\nb = 2\r\n"},
    {"a = 1 # x\r\nb = 2\r\n", "", "a", line, "", "a = 1\r\nb = 2\r\n"},
    {"\xEF\xBB\xBF[t]\r\n", "t", nullptr, line, "c", "\xEF\xBB\xBF[t] # c\r\n"},

    // The block above: one "# " line per line of text, indented as the
    // entry, replacing the whole lines of the old block up to a blank line.
    {"a = 1\nb = 2\n", "", "b", above, "one\ntwo", "a = 1\n# one\n# two\nb = 2\n"},
    {"a = 1\n", "", "a", above, "first", "# first\na = 1\n"},
    {"# top\n\n# old1\n  #old2\nb = 2\n", "", "b", above, "new",
     "# top\n\n# new\nb = 2\n"},
    {"[t]\n  # old\n  x = 1\n", "t", "x", above, "a\n\nb",
     "[t]\n  # a\n  #\n  # b\n  x = 1\n"},
    {"x = 0 # x's\n# c1\n#c2\nb = 2\n", "", "b", above, "", "x = 0 # x's\nb = 2\n"},
    {"a = 1\n", "", "a", above, " lead\n", "#  lead\n#\na = 1\n"},
    {"x = 1\n# about t\n[t]\n", "t", nullptr, above, "T", "x = 1\n# T\n[t]\n"},
    {"[[p]]\n# one\n  [[p]]\n", "p[1]", nullptr, above, "two",
     "[[p]]\n  # two\n  [[p]]\n"},
    {"[a.b]\n# own\n[a]\n", "", "a", above, "", "[a.b]\n[a]\n"},
    // A multi-line string that ends on a line starting with '#' is no
    // comment line.
    {"s = \"\"\"\n# in\"\"\"\nb = 2\n", "", "b", above, "c",
     "s = \"\"\"\n# in\"\"\"\n# c\nb = 2\n"},
    {"s = [\n'''\n#x''']\n# c\nb = 2\n", "", "b", above, "d",
     "s = [\n'''\n#x''']\n# d\nb = 2\n"},
    {"\xEF\xBB\xBF# old\na = 1\n", "", "a", above, "new", "\xEF\xBB\xBF# new\na = 1\n"},
    {"\xEF\xBB\xBF"
     "a = 1\n",
     "", "a", above, "new", "\xEF\xBB\xBF# new\na = 1\n"},
    {"# old\r\na = 1\r\n", "", "a", above, "x\ny", "# x\r\n# y\r\na = 1\r\n"},
    {"a = 0\r\n\r\n# old\r\n[t]\r\n", "t", nullptr, above, "", "a = 0\r\n\r\n[t]\r\n"},
};

struct read_case {
  const char* doc;
  const char* table;
  const char* key;
  comment_place where;
  // Lines are joined by '\n' even in a CR LF document, with none after the last: "# a\r\n# b\r\n"
  // reads as "a\nb". It is "" both where there is no comment and where a lone '#' stands.
  const char* expect;
};

// Only one space is dropped after a '#': "#  three" keeps its second space, and "#\tb" keeps its
// tab. The block above ends at a blank line, so "# far" is left out, and a line that holds an
// entry before its '#', such as "y = 0 # y", is not part of it.
const read_case reads[] = {
    {"# one\n#two\n#  three\nx = 1 #line\n", "", "x", above, "one\ntwo\n three"},
    {"# one\n#two\n#  three\nx = 1 #line\n", "", "x", line, "line"},
    {"x = 1\n", "", "x", above, ""},
    {"x = 1\n", "", "x", line, ""},
    {"#\n#\tb\n  x = 1 #\n", "", "x", above, "\n\tb"},
    {"#\n#\tb\n  x = 1 #\n", "", "x", line, ""},
    {"# far\n\n# near\nx = 1\n", "", "x", above, "near"},
    {"y = 0 # y\nx = 1\n", "", "x", above, ""},
    {"s = '''\n# in'''\nx = 1\n", "", "x", above, ""},
    {"# a\r\n# b\r\nx = 1 # c\r\n", "", "x", above, "a\nb"},
    {"# a\r\n# b\r\nx = 1 # c\r\n", "", "x", line, "c"},
    {"\xEF\xBB\xBF# a\n[t] # h\n", "t", nullptr, above, "a"},
    {"\xEF\xBB\xBF# a\n[t] # h\n", "", "t", line, "h"},
    {"[t]\n# x\nx = [\n  1, # one\n] # all\n", "t", "x", line, "all"},
};

// Refused for a read and for a set alike.
struct refusal {
  const char* doc;
  const char* table;
  const char* key;
  const char* message;
  // Empty where the message names no key.
  const char* named; // err->key
};

// A key can exist without a line to carry a comment: "[a.b]" creates a, but no header or key/value
// line is a's own. Adding "[a]" would give it one, as a row of sets shows. Elements of an array of
// tables are reached by an index in the path and a null key, so asking for "p" by its key is
// refused.
const refusal refusals[] = {
    {"a = 1\n", "", "b", "no key 'b'", "b"},
    {"t = { x = 1 }\n", "t", "x", "a comment cannot stand inside an inline table", ""},
    {"t = { a.b = 1 }\n", "t.a", "b", "a comment cannot stand inside an inline table",
     ""},
    {"a.b = 1\n", "", "a", "'a' has no line of its own", "a"},
    {"[a.b]\n", "", "a", "'a' has no line of its own", "a"},
    {"[a.b.c]\n[a]\nb.d = 2\n", "a", "b", "'b' has no line of its own", "b"},
    {"a = 1\n", "", nullptr, "the root has no header", ""},
    {"t = { x = 1 }\n", "t", nullptr, "'t' has no line of its own", "t"},
    {"a.b = 1\n", "a", nullptr, "'a' has no line of its own", "a"},
    {"[a.b]\n", "a", nullptr, "'a' has no line of its own", "a"},
    {"x = [{ y = 1 }]\n", "x[0]", nullptr, "'x' has no line of its own", "x"},
    {"[[p]]\n", "", "p", "'p' is an array of tables: each element has its own header",
     "p"},
};

// Texts no comment can hold.
const char* const bad_texts[] = {"a\rb", "a\x01", "\x7F", "\xFF", "\xC3", "a\r\nb"};

// The text parses, to the tree the document had.
void expect_same_tree(const toml_table* before, const std::string& text) {
  toml_error e;
  toml_table* after = toml_parse_ex(text.data(), text.size(), nullptr, &e);
  // The assertion leaves only this helper, so the calling test carries on with its remaining
  // checks.
  ASSERT_NE(after, nullptr) << e.message << "\n" << text;
  EXPECT_EQ(test_support::dump_tree(after), test_support::dump_tree(before));
  toml_free(after);
}

// Labels a row in failure output, for example "a = 1 / a line (blocks)". A null key is replaced by
// "(header)", since appending a null pointer to a string is undefined.
std::string name_of(const char* doc, const char* key, comment_place where,
                    tree_mode mode) {
  return std::string(doc) + " / " + (key ? key : "(header)") +
         (where == above ? " above" : " line") +
         (mode == tree_mode::blocks ? " (blocks)" : "");
}

} // namespace

// Each row goes through a chain: set the comment, compare the bytes, compare the trees, parse the
// new text again, then read both places from it. Reading back catches an edit and a read that
// disagree about spacing, and the second place catches an edit that disturbs the neighbouring
// comment.
TEST(EditComments, ASetReplacesOnlyTheCommentAndReadsBack) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const set_case& c : sets) {
      SCOPED_TRACE(name_of(c.doc, c.key, c.where, mode));
      toml_table* root = parse(c.doc, mode);
      ASSERT_NE(root, nullptr);
      toml_error e;
      // No expected text is 99 bytes long, so this start value cannot pass for a correct length.
      size_t len = 99;
      char* text = set(root, c.table, c.key, c.where, c.text, &len, &e);
      ASSERT_NE(text, nullptr) << e.message;
      EXPECT_EQ(e.code, TOML_OK);
      std::string got(text, len);
      std::free(text);
      EXPECT_EQ(got, c.expect);
      expect_same_tree(root, got);
      // The new text gives the comment back, and the other place's is kept.
      toml_table* again = parse(got.c_str(), mode);
      ASSERT_NE(again, nullptr);
      comment_place other = c.where == above ? line : above;
      char* back = read(again, c.table, c.key, c.where, &len, &e);
      ASSERT_NE(back, nullptr) << e.message;
      EXPECT_EQ(std::string(back, len), c.text);
      std::free(back);
      char* kept = read(again, c.table, c.key, other, &len, &e);
      // Read from the old root, which the set has left as it was. If the other place has no
      // comment, both reads give "" and still compare equal.
      char* was = read(root, c.table, c.key, other, nullptr, &e);
      ASSERT_TRUE(kept && was);
      EXPECT_EQ(std::string(kept, len), was);
      std::free(kept);
      std::free(was);
      toml_free(again);
      toml_free(root);
    }
  }
}

TEST(EditComments, AReadGivesEachLineAfterItsHashAndOneSpace) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const read_case& c : reads) {
      SCOPED_TRACE(name_of(c.doc, c.key, c.where, mode));
      toml_table* root = parse(c.doc, mode);
      ASSERT_NE(root, nullptr);
      toml_error e;
      size_t len = 99;
      char* text = read(root, c.table, c.key, c.where, &len, &e);
      ASSERT_NE(text, nullptr) << e.message;
      EXPECT_EQ(std::string(text, len), c.expect);
      // The text ends with a zero byte at len and holds none before it, so callers may use it as a
      // C string.
      EXPECT_EQ(std::strlen(text), len);
      std::free(text);
      toml_free(root);
    }
  }
}

TEST(EditComments, AnEntryWithNoLineOfItsOwnIsRefused) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const refusal& r : refusals) {
      for (comment_place where : {above, line}) {
        SCOPED_TRACE(name_of(r.doc, r.key, where, mode));
        toml_table* root = parse(r.doc, mode);
        ASSERT_NE(root, nullptr);
        for (bool setting : {false, true}) {
          // A fresh error for each call, so that what the read reported cannot satisfy the checks
          // on the set.
          toml_error e;
          size_t len = 99;
          char* text = setting ? set(root, r.table, r.key, where, "c", &len, &e)
                               : read(root, r.table, r.key, where, &len, &e);
          EXPECT_EQ(text, nullptr);
          EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
          EXPECT_STREQ(e.message, r.message);
          EXPECT_STREQ(e.key, r.named);
          // Null when the refusal works, which free accepts; a text returned by mistake is
          // released here.
          std::free(text);
        }
        toml_free(root);
      }
    }
  }
}

// Both targets, x and the header of t, have lines of their own, so each refusal here is due to the
// text alone. A null text gets its own message, unlike "", which is a valid request to remove the
// comment.
TEST(EditComments, ATextNoCommentCanHoldIsRefused) {
  toml_table* root = parse("[t] # c\nx = 1\n", tree_mode::chunks);
  ASSERT_NE(root, nullptr);
  struct row {
    const char* key;
    comment_place where;
    const char* text;
    const char* message;
  };
  // The rows keep a pointer into this string, so it must outlive them unchanged. A line break is
  // refused only for a comment on the entry's line; above the entry it separates comment lines.
  std::string line_break = "two\nlines";
  std::vector<row> rows = {{"x", line, line_break.c_str(), "bad comment"},
                           {"x", line, nullptr, "no comment"},
                           {nullptr, above, nullptr, "no comment"}};
  // Six texts, two targets and two places add 24 rows to the three above. The texts cover a
  // carriage return alone and before a line feed, control characters, and bytes that are not valid
  // UTF-8, such as a lead byte with nothing after it. The cast gives both keys one type, which the
  // braced list needs.
  for (const char* bad : bad_texts)
    for (const char* key : {"x", static_cast<const char*>(nullptr)})
      for (comment_place where : {above, line})
        rows.push_back({key, where, bad, "bad comment"});
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.text ? r.text : "(null)") +
                 (r.where == above ? " above" : " line"));
    toml_error e;
    size_t len = 99;
    EXPECT_EQ(set(root, "t", r.key, r.where, r.text, &len, &e), nullptr);
    EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
    EXPECT_STREQ(e.message, r.message);
  }
  toml_free(root);
}

// Every allocation of a read or a set can fail: the call reports it and
// leaves nothing behind.
TEST(EditCommentsAllocationSweep, EveryFailedAllocationIsReportedAndLeavesNothing) {
  using test_support::alloc_recorder;
  // Puts both tables into one form so that a single loop can sweep them. For a set, expect is the
  // whole new text; for a read, it is the comment. An empty text is still a set, the one that
  // removes.
  struct call {
    const char* doc;
    const char* table;
    const char* key;
    comment_place where;
    const char* text; // null: a read
    std::string expect;
  };
  std::vector<call> calls;
  for (const set_case& c : sets)
    calls.push_back({c.doc, c.table, c.key, c.where, c.text, c.expect});
  for (const read_case& c : reads)
    calls.push_back({c.doc, c.table, c.key, c.where, nullptr, c.expect});
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const call& c : calls) {
      SCOPED_TRACE(name_of(c.doc, c.key, c.where, mode) + (c.text ? " set" : " read"));
      toml_table* root = parse(c.doc, mode);
      ASSERT_NE(root, nullptr);
      // Fails the first allocation, then the second, and so on until the call gets through. A call
      // that makes three allocations fails for n = 1, 2 and 3 and succeeds for n = 4, which ends
      // the loop.
      for (long n = 1;; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        toml_error e;
        size_t len = 0;
        char* text;
        {
          // The recorder covers only the call and its checks. The root is parsed before it and
          // freed after it, so the tree's own blocks stay out of the counts.
          alloc_recorder rec;
          rec.fail_nth(n);
          text = c.text ? set(root, c.table, c.key, c.where, c.text, &len, &e)
                        : read(root, c.table, c.key, c.where, &len, &e);
          if (text) {
            // Success is accepted only if no allocation failed, so a call that hides a failure and
            // returns a text is caught.
            EXPECT_EQ(rec.failures(), 0);
            EXPECT_EQ(std::string(text, len), c.expect);
            // The text was allocated under the recorder, so it goes back through the recorder's
            // own free, and before the count of live blocks is checked.
            alloc_recorder::hook_free(text);
          } else {
            EXPECT_GE(rec.failures(), 1);
            EXPECT_EQ(e.code, TOML_ERR_OUT_OF_MEMORY);
            EXPECT_STREQ(e.message, "out of memory");
          }
          EXPECT_EQ(rec.live_blocks(), 0u);
          EXPECT_EQ(rec.bad_releases(), 0);
        }
        // HasFailure covers the whole test so far. Without it, a call that returns null for some
        // other reason would keep this loop running with ever larger n.
        if (text || ::testing::Test::HasFailure()) break;
      }
      toml_free(root);
    }
  }
}
