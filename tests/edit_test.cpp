// Edits of a parsed document's text: each case compares the whole new text
// byte for byte, in a chunked tree and in a per-block tree parsed to be
// editable, and the new text must parse to a tree that shows the edit.
#include "alloc_hooks.h"
#include "internal.h"
#include "toml_tree.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace toml::internal;

namespace {

enum class op { set, remove, add_table, add_array_table, text };

struct edit_case {
  const char* doc;
  op what;
  const char* table; // path of the table: "" for the root, "a.b", "fruit[1]"
  const char* key;
  const char* value;
  const char* expect; // the whole new text, or the message
  bool fails;
};

// The table at path: segments separated by '.', an element by [N], an
// element of an element by [N][M].
const toml_table* table_at(const toml_table* root, const std::string& path) {
  const toml_table* t = root;
  size_t i = 0;
  while (t && i < path.size()) {
    size_t end = path.find_first_of(".[", i);
    std::string key =
        path.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? path.size() : end;
    if (i < path.size() && path[i] == '[') {
      const toml_array* arr = toml_array_in(t, key.c_str());
      t = nullptr;
      while (i < path.size() && path[i] == '[') {
        size_t close = path.find(']', i);
        int idx = std::atoi(path.substr(i + 1, close - i - 1).c_str());
        i = close + 1;
        if (i < path.size() && path[i] == '[')
          arr = toml_array_at(arr, idx);
        else
          t = toml_table_at(arr, idx);
      }
    } else {
      t = toml_table_in(t, key.c_str());
    }
    if (i < path.size() && path[i] == '.') i++;
  }
  return t;
}

char* run(const edit_case& c, const toml_table* root, size_t* len, toml_error* err) {
  const toml_table* tab = table_at(root, c.table);
  switch (c.what) {
  case op::set: return toml_edit_set(root, tab, c.key, c.value, len, err);
  case op::remove: return toml_edit_remove(root, tab, c.key, len, err);
  case op::add_table: return toml_edit_add_table(root, tab, c.key, len, err);
  case op::add_array_table: return toml_edit_add_array_table(root, tab, c.key, len, err);
  case op::text: return toml_edit_text(root, len, err);
  }
  return nullptr;
}

// The new tree shows the edit.
void check_tree(const edit_case& c, const char* text) {
  toml_error e;
  toml_table* root = toml_parse_ex(text, std::strlen(text), nullptr, &e);
  ASSERT_NE(root, nullptr) << e.message << "\n" << text;
  const toml_table* tab = table_at(root, c.table);
  if (!tab && c.what == op::remove) {
    // A table made by dotted keys goes with its last line.
    toml_free(root);
    return;
  }
  ASSERT_NE(tab, nullptr);
  std::string value = c.value ? c.value : "";
  value.erase(0, value.find_first_not_of(" \t"));
  value.erase(value.find_last_not_of(" \t") + 1);
  switch (c.what) {
  case op::set:
    if (const char* raw = toml_raw_in(tab, c.key))
      EXPECT_EQ(raw, value);
    else
      EXPECT_TRUE(toml_key_exists(tab, c.key));
    break;
  case op::remove: EXPECT_FALSE(toml_key_exists(tab, c.key)); break;
  case op::add_table: EXPECT_NE(toml_table_in(tab, c.key), nullptr); break;
  case op::add_array_table:
    EXPECT_EQ(toml_array_kind(toml_array_in(tab, c.key)), 't');
    break;
  case op::text: break;
  }
  toml_free(root);
}

const char* const manifest = "# The package\n"
                             "[package]\n"
                             "name = \"demo\"   # its name\n"
                             "version = '0.1.0'\n"
                             "\n"
                             "[dependencies]\n"
                             "  serde = { version = \"1.0\", features = [\"derive\"] }\n"
                             "  rand = \"0.8\"\n"
                             "\n"
                             "[[bin]]\n"
                             "name = \"a\"\n"
                             "\n"
                             "[[bin]]\n"
                             "name = \"b\"\n";

// n segments of name, separated by sep, each with its index when numbered.
std::string segments(const char* name, int n, const char* sep, bool numbered) {
  std::string out;
  for (int i = 0; i < n; i++) {
    if (i) out += sep;
    out += name;
    if (numbered) out += std::to_string(i);
  }
  return out;
}

// Tables deeper than a fixed chain of tables would reach: 31 dotted
// segments in an inline table, 40 inline tables in each other, 40 dotted
// segments under a header.
const std::string deep_dotted = segments("d", 31, ".", true);
const std::string deep_dotted_doc = "x = { " + deep_dotted + " = 1 }\n";
const std::string deep_dotted_path = "x." + segments("d", 30, ".", true);
const std::string deep_dotted_expect =
    "x = { " + deep_dotted + " = 1, " + segments("d", 30, ".", true) + ".k = 2 }\n";
const std::string deep_inline_doc = "t = " + segments("{ n = ", 40, "", false) + "1" +
                                    segments(" }", 40, "", false) + "\n";
const std::string deep_inline_path = "t." + segments("n", 39, ".", false);
const std::string deep_inline_expect = "t = " + segments("{ n = ", 40, "", false) +
                                       "1, k = 2" + segments(" }", 40, "", false) + "\n";
const std::string deep_section_doc = "[s]\n" + segments("e", 40, ".", false) + ".v = 1\n";
const std::string deep_section_path = "s." + segments("e", 40, ".", false);
const std::string deep_section_expect =
    deep_section_doc + segments("e", 40, ".", false) + ".k = 2\n";

const edit_case cases[] = {
    // A value replaced: key, spacing and comment stay.
    {manifest, op::set, "package", "name", "\"other\"",
     "# The package\n[package]\nname = \"other\"   # its name\nversion = '0.1.0'\n\n"
     "[dependencies]\n  serde = { version = \"1.0\", features = [\"derive\"] }\n"
     "  rand = \"0.8\"\n\n[[bin]]\nname = \"a\"\n\n[[bin]]\nname = \"b\"\n",
     false},
    {"a = 0x2A # hex\nb = 1\n", op::set, "", "a", "[1, 2]", "a = [1, 2] # hex\nb = 1\n",
     false},
    {"t = { x = 1, y = 2 }\n", op::set, "t", "y", "'two'", "t = { x = 1, y = 'two' }\n",
     false},
    {"a.b = 1\na.c = 2\n", op::set, "a", "c", "3", "a.b = 1\na.c = 3\n", false},
    {"arr = [1, 2]\n", op::set, "", "arr", "{ k = true }", "arr = { k = true }\n", false},
    // A new key: after the last key/value line, indented as it.
    {manifest, op::set, "dependencies", "log", "\"0.4\"",
     "# The package\n[package]\nname = \"demo\"   # its name\nversion = '0.1.0'\n\n"
     "[dependencies]\n  serde = { version = \"1.0\", features = [\"derive\"] }\n"
     "  rand = \"0.8\"\n  log = \"0.4\"\n\n[[bin]]\nname = \"a\"\n\n[[bin]]\nname = "
     "\"b\"\n",
     false},
    {manifest, op::set, "bin[0]", "path", "'src/a.rs'",
     "# The package\n[package]\nname = \"demo\"   # its name\nversion = '0.1.0'\n\n"
     "[dependencies]\n  serde = { version = \"1.0\", features = [\"derive\"] }\n"
     "  rand = \"0.8\"\n\n[[bin]]\nname = \"a\"\npath = 'src/a.rs'\n\n[[bin]]\nname = "
     "\"b\"\n",
     false},
    {"[a]\nx = [\n  1,\n  2,\n] # list\n[b]\n", op::set, "a", "y", "3",
     "[a]\nx = [\n  1,\n  2,\n] # list\ny = 3\n[b]\n", false},
    {"a = 1\r\nb = 2\r\n", op::set, "", "c", "3", "a = 1\r\nb = 2\r\nc = 3\r\n", false},
    {"a = 1", op::set, "", "b", "2", "a = 1\nb = 2\n", false},
    {"# top\n\n# about t\n[t]\nx = 1\n", op::set, "", "k", "1",
     "# top\n\nk = 1\n# about t\n[t]\nx = 1\n", false},
    {"", op::set, "", "first key", "1", "\"first key\" = 1\n", false},
    {"[t]\n", op::set, "t", "k", "1", "[t]\nk = 1\n", false},
    {"[t] # x\n  [t.u]\n  z = 0\n", op::set, "t", "k", "1",
     "[t] # x\nk = 1\n  [t.u]\n  z = 0\n", false},
    {"t = { x = 1 }\n", op::set, "t", "y", "2", "t = { x = 1, y = 2 }\n", false},
    {"t = {}\n", op::set, "t", "y", "2", "t = {y = 2}\n", false},
    {"a.b = 1\n[x]\n", op::set, "a", "c", "2", "a.b = 1\na.c = 2\n[x]\n", false},
    {"t = { a.b = 1 }\n", op::set, "t.a", "c", "2", "t = { a.b = 1, a.c = 2 }\n", false},
    {"[a.b.c]\nx = 1\n", op::set, "a.b", "k", "2", "[a.b.c]\nx = 1\n\n[a.b]\nk = 2\n",
     false},
    // A removed key takes its line, or its comma in an inline table.
    {manifest, op::remove, "package", "name", nullptr,
     "# The package\n[package]\nversion = '0.1.0'\n\n"
     "[dependencies]\n  serde = { version = \"1.0\", features = [\"derive\"] }\n"
     "  rand = \"0.8\"\n\n[[bin]]\nname = \"a\"\n\n[[bin]]\nname = \"b\"\n",
     false},
    {"a = \"\"\"\nx\n\"\"\" # c\nb = 2", op::remove, "", "a", nullptr, "b = 2", false},
    {"a = 1\r\nb = 2\r\n", op::remove, "", "b", nullptr, "a = 1\r\n", false},
    {"t = { x = 1, y = 2, z = 3 }\n", op::remove, "t", "y", nullptr,
     "t = { x = 1, z = 3 }\n", false},
    {"t = { x = 1, y = 2 }\n", op::remove, "t", "y", nullptr, "t = { x = 1 }\n", false},
    {"t = { x = 1 }\n", op::remove, "t", "x", nullptr, "t = {  }\n", false},
    {"a.b = 1\na.c = 2\n", op::remove, "a", "b", nullptr, "a.c = 2\n", false},
    // New tables and array-of-tables elements.
    {manifest, op::add_table, "", "features", nullptr,
     "# The package\n[package]\nname = \"demo\"   # its name\nversion = '0.1.0'\n\n"
     "[dependencies]\n  serde = { version = \"1.0\", features = [\"derive\"] }\n"
     "  rand = \"0.8\"\n\n[[bin]]\nname = \"a\"\n\n[[bin]]\nname = \"b\"\n\n[features]\n",
     false},
    {"[a]\nx = 1\n[a.b]\ny = 2\n\n[c]\n", op::add_table, "a", "new one", nullptr,
     "[a]\nx = 1\n[a.b]\ny = 2\n\n[a.\"new one\"]\n\n[c]\n", false},
    {manifest, op::add_array_table, "", "bin", nullptr,
     "# The package\n[package]\nname = \"demo\"   # its name\nversion = '0.1.0'\n\n"
     "[dependencies]\n  serde = { version = \"1.0\", features = [\"derive\"] }\n"
     "  rand = \"0.8\"\n\n[[bin]]\nname = \"a\"\n\n[[bin]]\nname = \"b\"\n\n[[bin]]\n",
     false},
    {"[[p]]\nx = 1\n[[p]]\nx = 2\n[q]\n", op::add_array_table, "p[0]", "v", nullptr,
     "[[p]]\nx = 1\n\n[[p.v]]\n[[p]]\nx = 2\n[q]\n", false},
    {"a = 1\r\n", op::add_table, "", "t", nullptr, "a = 1\r\n\r\n[t]\r\n", false},
    {"a = 1\n", op::text, "", nullptr, nullptr, "a = 1\n", false},
    // Refusals.
    {"a = 1\n", op::set, "", "b", "tru", "not a TOML value: invalid value", true},
    {"a = 1\n", op::set, "", "b", "1\nc = 2", "not a TOML value: more than one value",
     true},
    {"[t]\n", op::set, "", "t", "1", "'t' is not a key/value entry", true},
    {"a = 1\n", op::remove, "", "b", nullptr, "no key 'b'", true},
    {"[t]\n", op::add_table, "", "t", nullptr, "key 't' exists", true},
    {"a = [1]\n", op::add_array_table, "", "a", nullptr, "'a' is not an array of tables",
     true},
    {"t = { x = 1 }\n", op::add_table, "t", "u", nullptr,
     "a header cannot name a table in an inline table", true},
    {"a = [{ x = 1 }]\n", op::add_array_table, "a[0]", "u", nullptr,
     "a header cannot name a table in an inline table", true},

    // Tables at any depth a parse can make, and in arrays in arrays.
    {deep_dotted_doc.c_str(), op::set, deep_dotted_path.c_str(), "k", "2",
     deep_dotted_expect.c_str(), false},
    {deep_inline_doc.c_str(), op::set, deep_inline_path.c_str(), "k", "2",
     deep_inline_expect.c_str(), false},
    {deep_section_doc.c_str(), op::set, deep_section_path.c_str(), "k", "2",
     deep_section_expect.c_str(), false},
    {"a = [[{ x = 1 }]]\n", op::set, "a[0][0]", "x", "2", "a = [[{ x = 2 }]]\n", false},
    {"a = [[{ x = 1 }]]\n", op::set, "a[0][0]", "y", "2", "a = [[{ x = 1, y = 2 }]]\n",
     false},
    {"a = [[{ x = 1 }]]\n", op::remove, "a[0][0]", "x", nullptr, "a = [[{  }]]\n", false},
    {"a = [[1], [[{ x = 1 }]]]\n", op::set, "a[1][0][0]", "x", "true",
     "a = [[1], [[{ x = true }]]]\n", false},

    // A table whose own header comes after a header under it: the new key
    // goes in its own section.
    {"[a.b]\nx = 1\n\n[a]\n", op::set, "a", "z", "3", "[a.b]\nx = 1\n\n[a]\nz = 3\n",
     false},
    {"[a.b]\nx = 1\n\n  [a] # own\n# c\n[c]\n", op::set, "a", "z", "3",
     "[a.b]\nx = 1\n\n  [a] # own\n  z = 3\n# c\n[c]\n", false},
    {"# [x] you\n# [x.y] don't\n# [x.y.z] need these\n[x.y.z.w] # for this to work\n\n"
     "[x] # defining a super-table afterward is ok\n",
     op::set, "x", "k", "1",
     "# [x] you\n# [x.y] don't\n# [x.y.z] need these\n[x.y.z.w] # for this to work\n\n"
     "[x] # defining a super-table afterward is ok\nk = 1\n",
     false},
    {"[x.y.z.w]\n[x.y]\n[x]\n", op::set, "x.y", "k", "1",
     "[x.y.z.w]\n[x.y]\nk = 1\n[x]\n", false},
    // More own headers after their tables' first names than the parser's
    // first list of them holds.
    {"[a.x]\n[b.x]\n[c.x]\n[d.x]\n[e.x]\n[f.x]\n[a]\n[b]\n[c]\n[d]\n[e]\n[f]\n", op::set,
     "e", "k", "1",
     "[a.x]\n[b.x]\n[c.x]\n[d.x]\n[e.x]\n[f.x]\n[a]\n[b]\n[c]\n[d]\n[e]\nk = 1\n[f]\n",
     false},
    {"[a.x]\n[b.x]\n[c.x]\n[d.x]\n[e.x]\n[f.x]\n[a]\n[b]\n[c]\n[d]\n[e]\n[f]\n",
     op::add_table, "b", "t", nullptr,
     "[a.x]\n[b.x]\n[c.x]\n[d.x]\n[e.x]\n[f.x]\n[a]\n[b]\n\n[b.t]\n[c]\n[d]\n[e]\n[f]\n",
     false},
    {"[a.b]\ns = \"\"\"\n[a]\n\"\"\"\n[a]\n", op::set, "a", "z", "3",
     "[a.b]\ns = \"\"\"\n[a]\n\"\"\"\n[a]\nz = 3\n", false},
    {"[[p]]\n[p.a.b]\n[p.a]\n[[p]]\n[p.a.b]\n[p.a]\n", op::set, "p[1].a", "z", "3",
     "[[p]]\n[p.a.b]\n[p.a]\n[[p]]\n[p.a.b]\n[p.a]\nz = 3\n", false},
    {"[[p]]\n[p.a.b]\n[p.a]\n[[p]]\n[p.a.b]\n[p.a]\n", op::set, "p[0].a", "z", "3",
     "[[p]]\n[p.a.b]\n[p.a]\nz = 3\n[[p]]\n[p.a.b]\n[p.a]\n", false},
    {"[a.b.c]\n[a]\nb.d = 1\n", op::set, "a", "z", "3", "[a.b.c]\n[a]\nb.d = 1\nz = 3\n",
     false},
    {"[a.b]\nx = 1\n\n[a]\n", op::add_table, "a", "c", nullptr,
     "[a.b]\nx = 1\n\n[a]\n\n[a.c]\n", false},
    {"[a.b]\nx = 1\n\n[a] # own\n\n[c]\n", op::add_table, "a", "d", nullptr,
     "[a.b]\nx = 1\n\n[a] # own\n\n[a.d]\n\n[c]\n", false},
    {"[[p]]\n[p.a.b]\n[p.a]\n[[p]]\n[p.a.b]\n[p.a]\n", op::add_array_table, "", "p",
     nullptr, "[[p]]\n[p.a.b]\n[p.a]\n[[p]]\n[p.a.b]\n[p.a]\n\n[[p]]\n", false},
    {"[[p]]\n[p.a.b]\n[p.a]\n[[p]]\n", op::add_array_table, "p[0]", "q", nullptr,
     "[[p]]\n[p.a.b]\n[p.a]\n\n[[p.q]]\n[[p]]\n", false},
    // A table made by a header path and given pairs by dotted keys in the
    // section above: a new key joins them, with their prefix.
    {"[a.b.c]\nx = 1\n[a]\nb.d = 2\n", op::set, "a.b", "z", "3",
     "[a.b.c]\nx = 1\n[a]\nb.d = 2\nb.z = 3\n", false},
    {"[a.b.c]\nx = 1\n[a]\nb.d = 2\ny = 0\n", op::set, "a.b", "z", "3",
     "[a.b.c]\nx = 1\n[a]\nb.d = 2\nb.z = 3\ny = 0\n", false},
    {"[a.b.c]\nx = 1\n[a]\nb.d = 2\n", op::remove, "a.b", "d", nullptr,
     "[a.b.c]\nx = 1\n[a]\n", false},

    // A value is one TOML value, the blanks around it dropped.
    {"a = 1\n", op::set, "", "b", "1 # c",
     "not a TOML value: '1 # c' has a comment or a line break after its value", true},
    {"a = 1\n", op::set, "", "b", "1\n",
     "not a TOML value: '1\\n' has a comment or a line break after its value", true},
    {"a = 1\n", op::set, "", "a", "\"x\"\t# c",
     "not a TOML value: '\"x\"\\t# c' has a comment or a line break after its value",
     true},
    {"t = { x = 1 }\n", op::set, "t", "y", "2 # c",
     "not a TOML value: '2 # c' has a comment or a line break after its value", true},
    {"a = 1\n", op::set, "", "b", "1\nxyz",
     "not a TOML value: '1\\nxyz' has a comment or a line break after its value", true},
    {"a = 1\n", op::set, "", "b", "[1,\n2,", "not a TOML value: syntax error", true},
    {"a = 1\n", op::set, "", "b", "{ a = 1,\n", "not a TOML value: expect a string",
     true},
    {"a = 1\n", op::set, "", "b", "  5  ", "a = 1\nb = 5\n", false},
    {"a = 1 # one\n", op::set, "", "a", "\t'x' ", "a = 'x' # one\n", false},
    {"a = 1\n", op::set, "", "b", "[1, # one\n  2]", "a = 1\nb = [1, # one\n  2]\n",
     false},
    {"t = { x = 1 }\n", op::set, "t", "y", "[\n  1,\n  2,\n]",
     "t = { x = 1, y = [\n  1,\n  2,\n] }\n", false},
    {"t = { x = 1 }\n", op::set, "t", "y", "\"\"\"\nline\n\"\"\"",
     "t = { x = 1, y = \"\"\"\nline\n\"\"\" }\n", false},

    // A byte order mark stays before the first line.
    {"\xEF\xBB\xBF[t]\n", op::set, "", "b", "2",
     "\xEF\xBB\xBF"
     "b = 2\n[t]\n",
     false},
    {"\xEF\xBB\xBF"
     "a = 1\nb = 2\n",
     op::remove, "", "a", nullptr,
     "\xEF\xBB\xBF"
     "b = 2\n",
     false},
    {"\xEF\xBB\xBF# c\n[t]\n", op::set, "", "b", "2",
     "\xEF\xBB\xBF"
     "b = 2\n# c\n[t]\n",
     false},
    {"\xEF\xBB\xBF# c\n\n[t]\n", op::set, "", "b", "2", "\xEF\xBB\xBF# c\n\nb = 2\n[t]\n",
     false},
    {"\xEF\xBB\xBF  a = 1\n", op::set, "", "b", "2", "\xEF\xBB\xBF  a = 1\n  b = 2\n",
     false},
    {"\xEF\xBB\xBF", op::set, "", "b", "2",
     "\xEF\xBB\xBF"
     "b = 2\n",
     false},

    // Keys are those the parser takes.
    {"a = 1\n", op::set, "", "x\ny", "5", "bad key 'x\ny'", true},
    {"a = 1\n", op::set, "", "\xFF", "5", "bad key '\xFF'", true},
    {"a = 1\n", op::add_table, "", "x\ny", nullptr, "bad key 'x\ny'", true},
    {"a = 1\n", op::add_array_table, "", "\xC3", nullptr, "bad key '\xC3'", true},
    {"a = 1\n", op::set, "", "x\ry", "5", "a = 1\n\"x\\ry\" = 5\n", false},
    {"a = 1\n", op::set, "", "\xC3\xA9", "5", "a = 1\n\"\xC3\xA9\" = 5\n", false},

    // Entries of inline tables over several lines.
    {"x = { a = 1\n, b = 2 }\n", op::remove, "x", "a", nullptr, "x = { b = 2 }\n", false},
    {"x = { a = 1\n, b = 2 }\n", op::remove, "x", "b", nullptr, "x = { a = 1\n }\n",
     false},
    {"x = {\n  a = 1, # one\n  b = 2, # two\n}\n", op::remove, "x", "a", nullptr,
     "x = {\n  b = 2, # two\n}\n", false},
    {"x = {\n  a = 1, # one\n  b = 2, # two\n}\n", op::remove, "x", "b", nullptr,
     "x = {\n  a = 1, # one\n}\n", false},
    {"x = {\n  a = 1,\n  b = 2 # two\n}\n", op::remove, "x", "b", nullptr,
     "x = {\n  a = 1,\n}\n", false},
    {"x = {\n  a = 1\n}\n", op::remove, "x", "a", nullptr, "x = {\n}\n", false},
    {"x = { a = 1, # one\n  b = 2 }\n", op::remove, "x", "a", nullptr, "x = { b = 2 }\n",
     false},
    {"x = { a = 1,\n  # about b\n  b = 2 }\n", op::remove, "x", "a", nullptr,
     "x = { # about b\n  b = 2 }\n", false},
    {"x = { a = 1 # one\n, b = 2 }\n", op::remove, "x", "a", nullptr, "x = { b = 2 }\n",
     false},
    {"x = { a = 1, b = 2 # two\n}\n", op::remove, "x", "b", nullptr,
     "x = { a = 1 # two\n}\n", false},
    {"x = { a = 1, b.c = 2, }\n", op::remove, "x.b", "c", nullptr, "x = { a = 1, }\n",
     false},
    {"x = {\n  a = 1\n}\n", op::set, "x", "b", "2", "x = {\n  a = 1, b = 2\n}\n", false},

    // Headers under a table made by dotted keys.
    {"[fruit]\napple.color = \"red\"\n", op::add_table, "fruit.apple", "texture", nullptr,
     "[fruit]\napple.color = \"red\"\n\n[fruit.apple.texture]\n", false},
    {"[fruit]\napple.color = \"red\"\nname = 1\n\n[other]\n", op::add_table,
     "fruit.apple", "texture", nullptr,
     "[fruit]\napple.color = \"red\"\nname = 1\n\n[fruit.apple.texture]\n\n[other]\n",
     false},
    {"[fruit]\napple.color = \"red\"\nname = 1\n", op::add_array_table, "fruit.apple",
     "seeds", nullptr,
     "[fruit]\napple.color = \"red\"\nname = 1\n\n[[fruit.apple.seeds]]\n", false},
    {"a.b = 1\n[x]\n", op::add_table, "a", "c", nullptr, "a.b = 1\n\n[a.c]\n[x]\n",
     false},
    {"a.b.c.d.e.f.g.h.i.j = 1\n", op::add_table, "a.b.c.d.e.f.g.h.i", "k", nullptr,
     "a.b.c.d.e.f.g.h.i.j = 1\n\n[a.b.c.d.e.f.g.h.i.k]\n", false},
    {"a.b.c.d.e.f.g.h.i.j.k = 1\n", op::add_table, "a.b.c.d.e.f.g.h.i.j", "l", nullptr,
     "a header path has at most 10 keys", true},
    {"a.b.c.d.e.f.g.h.i.j.k = 1\n", op::add_array_table, "a.b.c.d.e.f.g.h.i.j", "l",
     nullptr, "a header path has at most 10 keys", true},
};

} // namespace

TEST(Edit, EachEditKeepsEveryByteItDoesNotTouch) {
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const edit_case& c : cases) {
      SCOPED_TRACE(std::string(c.doc) + " / " + (c.key ? c.key : "") +
                   (mode == tree_mode::blocks ? " (blocks)" : ""));
      toml_options opts{};
      opts.editable = 1;
      toml_error e;
      toml_table* root =
          parse_buffer(c.doc, std::strlen(c.doc), &opts, &e, max_document_size, mode);
      ASSERT_NE(root, nullptr) << e.message;
      size_t len = 99;
      char* text = run(c, root, &len, &e);
      if (c.fails) {
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(len, 0u);
        EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
        EXPECT_STREQ(e.message, c.expect);
        // A message that names the key names it in err->key too.
        std::string quoted = std::string("'") + (c.key ? c.key : "") + "'";
        EXPECT_STREQ(
            e.key, std::string(c.expect).find(quoted) != std::string::npos ? c.key : "");
      } else {
        ASSERT_NE(text, nullptr) << e.message;
        EXPECT_EQ(e.code, TOML_OK);
        EXPECT_EQ(std::string(text, len), c.expect);
        EXPECT_EQ(std::strlen(text), len);
        check_tree(c, text);
      }
      std::free(text);
      toml_free(root);
    }
  }
}

// A value set where the parser's nesting limit leaves no room for it is
// refused, not written as a text the parser refuses: inside an inline
// table (x, one level) whose dotted key has 62 segments, a new value may
// open one more level, not two; so may a line of dotted keys.
TEST(Edit, AValueDeeperThanTheParserReadsThereIsRefused) {
  std::string key, path = "x";
  for (int i = 0; i < 62; i++) {
    key += (i ? ".d" : "d") + std::to_string(i);
    if (i < 61) path += ".d" + std::to_string(i);
  }
  const std::string docs[] = {"x = { " + key + " = 1 }\n", "x." + key + " = 1\n"};
  struct row {
    const char* value;
    bool taken;
  } rows[] = {
      {"[1]", true}, {"{ a = 1 }", true}, {"[[1]]", false}, {"[{ a = [] }]", false}};
  for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
    for (const std::string& doc : docs) {
      for (const row& r : rows) {
        SCOPED_TRACE(doc.substr(0, 12) + " " + r.value +
                     (mode == tree_mode::blocks ? " (blocks)" : ""));
        toml_options opts{};
        opts.editable = 1;
        toml_error e;
        toml_table* root =
            parse_buffer(doc.data(), doc.size(), &opts, &e, max_document_size, mode);
        ASSERT_NE(root, nullptr) << e.message;
        edit_case c{doc.c_str(), op::set, path.c_str(), "d61", r.value, nullptr, false};
        size_t len = 0;
        char* text = run(c, root, &len, &e);
        if (r.taken) {
          ASSERT_NE(text, nullptr) << e.message;
          check_tree(c, text);
        } else {
          EXPECT_EQ(text, nullptr);
          EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
          EXPECT_STREQ(e.message, "nesting too deep; max allowed is 64.");
        }
        std::free(text);
        toml_free(root);
      }
    }
  }
}

TEST(Edit, ATreeWithoutItsTextOrAForeignTableIsRefused) {
  char err[100];
  toml_table* blocks =
      parse_document("a = 1\n", err, sizeof err, max_document_size, tree_mode::blocks);
  toml_table* chunks = toml_parse("a = 1\n", nullptr, 0);
  toml_table* other = toml_parse("[t]\n", nullptr, 0);
  ASSERT_TRUE(blocks && chunks && other);
  const toml_table* foreign = toml_table_in(other, "t");
  struct row {
    std::function<char*(toml_error*)> call;
    const char* message;
  };
  const char* no_text = "the tree keeps no text: parse it with the editable option";
  const row rows[] = {
      {[&](toml_error* e) { return toml_edit_set(blocks, blocks, "a", "2", nullptr, e); },
       no_text},
      {[&](toml_error* e) { return toml_edit_text(nullptr, nullptr, e); }, no_text},
      {[&](toml_error* e) {
         return toml_edit_set(chunks, foreign, "a", "2", nullptr, e);
       },
       "not a table of this tree"},
      {[&](toml_error* e) { return toml_edit_remove(chunks, nullptr, "a", nullptr, e); },
       "not a table of this tree"},
      {[&](toml_error* e) {
         return toml_edit_set(chunks, chunks, nullptr, "2", nullptr, e);
       },
       "no key"},
      {[&](toml_error* e) {
         return toml_edit_set(chunks, chunks, "a", nullptr, nullptr, e);
       },
       "no value"},
      {[&](toml_error* e) {
         return toml_edit_add_table(chunks, chunks, nullptr, nullptr, e);
       },
       "no key"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    toml_error e;
    EXPECT_EQ(r.call(&e), nullptr);
    EXPECT_EQ(e.code, TOML_ERR_ARGUMENT);
    EXPECT_STREQ(e.message, r.message);
    EXPECT_EQ(r.call(nullptr), nullptr);
  }
  toml_free(blocks);
  toml_free(chunks);
  toml_free(other);
}

// Every allocation of an edit, and of an editable parse under hooks of the
// caller's own, can fail: the call reports it and leaves nothing behind.
TEST(EditAllocationSweep, EveryFailedAllocationIsReportedAndLeavesNothing) {
  using test_support::alloc_recorder;
  int swept = 0;
  for (const edit_case& c : cases) {
    if (c.fails) continue;
    SCOPED_TRACE(std::string(c.doc) + " / " + (c.key ? c.key : ""));
    toml_table* root = toml_parse(c.doc, nullptr, 0);
    ASSERT_NE(root, nullptr);
    for (bool persistent : {false, true}) {
      for (long n = 1;; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        toml_error err;
        size_t len = 0;
        char* text;
        {
          alloc_recorder rec;
          rec.fail_nth(n, persistent);
          text = run(c, root, &len, &err);
          if (text) {
            EXPECT_EQ(rec.failures(), 0);
            EXPECT_EQ(std::string(text, len), c.expect);
            alloc_recorder::hook_free(text);
          } else {
            EXPECT_GE(rec.failures(), 1);
            EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
            EXPECT_STREQ(err.message, "out of memory");
          }
          EXPECT_EQ(rec.live_blocks(), 0u);
          EXPECT_EQ(rec.bad_releases(), 0);
        }
        if (text || ::testing::Test::HasFailure()) break;
        swept++;
      }
    }
    toml_free(root);
    // An editable parse under the recorder's hooks: a per-block tree and its text.
    for (long n = 1;; n++) {
      SCOPED_TRACE("failing parse allocation " + std::to_string(n));
      alloc_recorder rec;
      rec.fail_nth(n);
      toml_options opts{};
      opts.editable = 1;
      toml_error err;
      toml_table* tree = toml_parse_ex(c.doc, std::strlen(c.doc), &opts, &err);
      if (tree) {
        rec.fail_nth(0);
        size_t len = 0;
        char* text = toml_edit_text(tree, &len, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, len), c.doc);
        alloc_recorder::hook_free(text);
        toml_free(tree);
        EXPECT_EQ(rec.live_blocks(), 0u);
        break;
      }
      EXPECT_EQ(err.code, TOML_ERR_OUT_OF_MEMORY);
      EXPECT_EQ(rec.live_blocks(), 0u);
      EXPECT_EQ(rec.bad_releases(), 0);
      if (::testing::Test::HasFailure()) break;
    }
  }
  EXPECT_GT(swept, 50);
}

// The C++ document makes the same texts, and reports the same failures.
TEST(EditCpp, TheDocumentMakesEachEditsText) {
  toml_tree::parse_result r = toml_tree::parse("[server]\nport = 80 # web\n");
  ASSERT_TRUE(r) << r.error;
  toml_tree::table server = r.doc.root().get_table("server");
  struct row {
    toml_tree::write_result got;
    const char* text;
    const char* error;
  };
  const row rows[] = {
      {r.doc.text(), "[server]\nport = 80 # web\n", ""},
      {r.doc.edit_set(server, "port", "8080"), "[server]\nport = 8080 # web\n", ""},
      {r.doc.edit_set(server, std::string("host"), "'::1'"),
       "[server]\nport = 80 # web\nhost = '::1'\n", ""},
      {r.doc.edit_remove(server, "port"), "[server]\n", ""},
      {r.doc.edit_add_table(r.doc.root(), "log"), "[server]\nport = 80 # web\n\n[log]\n",
       ""},
      {r.doc.edit_add_array_table(server, "alias"),
       "[server]\nport = 80 # web\n\n[[server.alias]]\n", ""},
      {r.doc.edit_set(server, "port", "80 80"), "",
       "not a TOML value: extra chars after value"},
      {r.doc.edit_remove(r.doc.root(), "nothing"), "", "no key 'nothing'"},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.text);
    EXPECT_EQ(w.got.text, w.text);
    EXPECT_EQ(w.got.error, w.error);
    EXPECT_EQ(static_cast<bool>(w.got), *w.error == 0);
  }
}

// In a lenient document a table with a header of its own may also have
// been given a pair by a dotted key under another header: a new key after
// that dotted line keeps the prefix from that header's table, so that it
// stays in its table. (Strict mode refuses such a document.)
TEST(Edit, ANewKeyAfterADottedLineOfATableWithAHeaderKeepsItsPrefix) {
  struct row {
    const char* doc;
    const char* expect;
  };
  const row rows[] = {
      {"[a.b]\ns = 1\n[a]\nb.d = 2\n", "[a.b]\ns = 1\n[a]\nb.d = 2\nb.e = 2\n"},
      {"[a]\n[a.b]\ns = 1\n", "[a]\n[a.b]\ns = 1\ne = 2\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.doc);
    toml_options opts{};
    opts.editable = 1;
    toml_table* root = toml_parse_ex(r.doc, std::strlen(r.doc), &opts, nullptr);
    ASSERT_NE(root, nullptr);
    const toml_table* b = toml_table_in(toml_table_in(root, "a"), "b");
    size_t len = 0;
    char* text = toml_edit_set(root, b, "e", "2", &len, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, len), r.expect);
    toml_table* back = toml_parse_ex(text, len, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(toml_raw_in(toml_table_in(toml_table_in(back, "a"), "b"), "e"), "2");
    toml_free(back);
    std::free(text);
    toml_free(root);
  }
}
