// Where each node was written: the positions of pairs, arrays, tables and
// elements, with their key and value texts, in both storage modes and at
// the sizes where the compact forms give way to the long ones; the walk of
// a table's entries in document order; and the C++ views' positions.
#include "internal.h"
#include "position_check.h"
#include "toml_tree.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using test_support::check_positions;
using toml::internal::max_document_size;
using toml::internal::parse_document;
using toml::internal::tree_mode;
using toml::internal::tree_settings;

namespace {

constexpr tree_settings kTiny = toml::internal::tiny_tree_settings();

// The ways a tree is stored: one block per node or chunks, at the default
// sizes and at sizes small enough for short texts to reach every path.
struct storage {
  const char* name;
  tree_mode mode;
  const tree_settings* settings;
};
const storage kStorages[] = {
    {"blocks", tree_mode::blocks, nullptr},
    {"chunks", tree_mode::chunks, nullptr},
    {"tiny blocks", tree_mode::blocks, &kTiny},
    {"tiny chunks", tree_mode::chunks, &kTiny},
};

// A document parsed one way, released with the holder.
class parsed {
public:
  parsed(const std::string& text, const storage& s) {
    char err[200];
    root_ = parse_document(text.c_str(), err, sizeof err, max_document_size, s.mode,
                           s.settings);
    EXPECT_NE(root_, nullptr) << s.name << ": " << err;
  }
  ~parsed() { toml_free(root_); }
  parsed(const parsed&) = delete;
  parsed& operator=(const parsed&) = delete;
  const toml_table* root() const { return root_; }

private:
  toml_table* root_ = nullptr;
};

// A text with its line feeds, carriage returns and tabs shown.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

std::string place_line(const std::string& path, const toml_position& p,
                       const std::string& text) {
  std::string out = path + " " + std::to_string(p.line) + ":" + std::to_string(p.column) +
                    "@" + std::to_string(p.offset);
  if (p.key_offset >= 0) out += " k=" + shown(text.substr(p.key_offset, p.key_length));
  if (p.value_offset >= 0)
    out += " v=" + shown(text.substr(p.value_offset, p.value_length));
  return out + "\n";
}

void list_table(const toml_table* t, const std::string& path, const std::string& text,
                std::string& out);

void list_array(const toml_array* a, const std::string& path, const std::string& text,
                std::string& out) {
  for (int i = 0; i < toml_array_nelem(a); i++) {
    std::string where = path + "[" + std::to_string(i) + "]";
    out += place_line(where, toml_position_at(a, i), text);
    if (const toml_array* sub = toml_array_at(a, i)) list_array(sub, where, text, out);
    if (const toml_table* sub = toml_table_at(a, i)) list_table(sub, where, text, out);
  }
}

void list_table(const toml_table* t, const std::string& path, const std::string& text,
                std::string& out) {
  toml_walk w = toml_table_walk(t);
  while (toml_walk_next(&w)) {
    std::string where = path + (path.empty() ? "" : ".") + w.key;
    out += place_line(where, toml_position_in(t, w.key), text);
    if (w.arr) list_array(w.arr, where, text, out);
    if (w.tab) list_table(w.tab, where, text, out);
  }
}

// Every node in document order, one a line: its path, line:column@offset,
// k= its key text and v= its value text as written, when it has them.
std::string listing(const toml_table* root, const std::string& text) {
  std::string out;
  list_table(root, "", text, out);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Files under dir whose names end in suffix, in name order, subfolders
// included.
void files_under(const std::string& dir, const std::string& suffix,
                 std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      files_under(path, suffix, out);
    else if (name.size() > suffix.size() &&
             name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(path);
  }
}

} // namespace

TEST(Positions, EachKindOfNodeIsPlacedWhereItWasWritten) {
  struct row {
    const char* what;
    std::string doc;
    const char* nodes; // listing()
  } rows[] = {
      {"pairs", "a = 1\nbb = 'x'\n", "a 1:1@0 k=a v=1\nbb 2:1@6 k=bb v='x'\n"},
      {"a dotted key and the tables it names", "a . \"b\" .c = true\n",
       "a 1:1@0 k=a\n"
       "a.b 1:1@0 k=a . \"b\"\n"
       "a.b.c 1:1@0 k=a . \"b\" .c v=true\n"},
      {"a header and the tables its path names", "[x.y.z]\nk = 1\n[ x . y ]\n",
       "x 1:1@0 k=x\n"
       "x.y 1:1@0 k=x.y\n"
       "x.y.z 1:1@0 k=x.y.z\n"
       "x.y.z.k 2:1@8 k=k v=1\n"},
      {"arrays of tables", "[[p]]\nn = 1\n[[ p ]]\nn = 2\n",
       "p 1:1@0 k=p\n"
       "p[0] 1:1@0 k=p\n"
       "p[0].n 2:1@6 k=n v=1\n"
       "p[1] 3:1@12 k=p\n"
       "p[1].n 4:1@20 k=n v=2\n"},
      {"inline tables and arrays within each other",
       "t = { a = [1, [2]], b = {c = 3} }\n",
       "t 1:1@0 k=t v={ a = [1, [2]], b = {c = 3} }\n"
       "t.a 1:7@6 k=a v=[1, [2]]\n"
       "t.a[0] 1:12@11 v=1\n"
       "t.a[1] 1:15@14 v=[2]\n"
       "t.a[1][0] 1:16@15 v=2\n"
       "t.b 1:21@20 k=b v={c = 3}\n"
       "t.b.c 1:26@25 k=c v=3\n"},
      {"an array of inline tables", "e = [\n  {h = 1},\n  {h = 2},\n]\n",
       "e 1:1@0 k=e v=[\\n  {h = 1},\\n  {h = 2},\\n]\n"
       "e[0] 2:3@8 v={h = 1}\n"
       "e[0].h 2:4@9 k=h v=1\n"
       "e[1] 3:3@19 v={h = 2}\n"
       "e[1].h 3:4@20 k=h v=2\n"},
      {"values over several lines", "s = \"\"\"\nab\n\"\"\"\nn = [\n  1,\n  2 ]\nz = 0\n",
       "s 1:1@0 k=s v=\"\"\"\\nab\\n\"\"\"\n"
       "n 4:1@15 k=n v=[\\n  1,\\n  2 ]\n"
       "n[0] 5:3@23 v=1\n"
       "n[1] 6:3@28 v=2\n"
       "z 7:1@32 k=z v=0\n"},
      {"line ends of CR LF", "a = 1\r\nb = [ 2 ]\r\n[t]\r\nc = 3\r\n",
       "a 1:1@0 k=a v=1\n"
       "b 2:1@7 k=b v=[ 2 ]\n"
       "b[0] 2:7@13 v=2\n"
       "t 3:1@18 k=t\n"
       "t.c 4:1@23 k=c v=3\n"},
      {"tabs and characters of several bytes before the column",
       "\tk = \"\xC3\xA9\"\nt = {x = \"\xE6\x97\xA5\xE6\x9C\xAC\", y = "
       "[\"\xF0\x9F\x99\x82\", 2]}\n",
       "k 1:2@1 k=k v=\"\xC3\xA9\"\n"
       "t 2:1@10 k=t v={x = \"\xE6\x97\xA5\xE6\x9C\xAC\", y = [\"\xF0\x9F\x99\x82\", "
       "2]}\n"
       "t.x 2:6@15 k=x v=\"\xE6\x97\xA5\xE6\x9C\xAC\"\n"
       "t.y 2:16@29 k=y v=[\"\xF0\x9F\x99\x82\", 2]\n"
       "t.y[0] 2:21@34 v=\"\xF0\x9F\x99\x82\"\n"
       "t.y[1] 2:26@42 v=2\n"},
      {"a byte order mark, counted in offsets and not in columns",
       "\xEF\xBB\xBF"
       "a = 1\nb = 2\n",
       "a 1:1@3 k=a v=1\nb 2:1@9 k=b v=2\n"},
      {"blanks around '=' and brackets, indented headers, quoted keys",
       "name    =\t'x'\n  [ h ]\n\"q k\" = 1\n  [[  r  ]]\n",
       "name 1:1@0 k=name v='x'\n"
       "h 2:3@16 k=h\n"
       "h.q k 3:1@22 k=\"q k\" v=1\n"
       "r 4:3@34 k=r\n"
       "r[0] 4:3@34 k=r\n"},
      {"carriage returns among the blanks", "a =\r 1\n[\rh\r]\r\n",
       "a 1:1@0 k=a v=1\n"
       "h 2:1@7 k=h\n"},
      {"entries written in between, in document order",
       "b = 1\nt = {x = 1}\na = [1]\nc = 'x'\n",
       "b 1:1@0 k=b v=1\n"
       "t 2:1@6 k=t v={x = 1}\n"
       "t.x 2:6@11 k=x v=1\n"
       "a 3:1@18 k=a v=[1]\n"
       "a[0] 3:6@23 v=1\n"
       "c 4:1@26 k=c v='x'\n"},
  };
  for (const row& r : rows) {
    for (const storage& s : kStorages) {
      SCOPED_TRACE(std::string(r.what) + ", " + s.name);
      parsed p(r.doc, s);
      if (!p.root()) continue;
      EXPECT_EQ(listing(p.root(), r.doc), r.nodes);
      EXPECT_EQ(check_positions(p.root(), r.doc.data(), r.doc.size()), "");
    }
  }
}

// Every valid document we have, each way it can be stored: the positions
// agree with the text, and do not depend on the storage.
TEST(Positions, AgreeWithTheTextOfEveryValidDocument) {
  std::vector<std::string> files;
  files_under(TOML_TEST_DATA_DIR "/corpus", ".toml", files);
  size_t ours = files.size();
  files_under(TOML_TEST_DATA_DIR "/../../../shared/toml-test/tests/valid", ".toml",
              files);
  ASSERT_GE(ours, 8u);
  int checked = 0;
  for (const std::string& file : files) {
    std::string text = read_file(file);
    if (text.find('\0') != std::string::npos) continue;
    char err[200];
    toml_table* plain = toml_parse(text.c_str(), err, sizeof err);
    if (!plain) continue; // a case this lenient reader refuses is no concern here
    std::string expected = listing(plain, text);
    toml_free(plain);
    for (const storage& s : kStorages) {
      SCOPED_TRACE(file + ", " + s.name);
      parsed p(text, s);
      if (!p.root()) continue;
      EXPECT_EQ(check_positions(p.root(), text.data(), text.size()), "");
      EXPECT_EQ(listing(p.root(), text), expected);
    }
    checked++;
  }
  EXPECT_GE(checked, static_cast<int>(ours));
}

// Around the sizes where a key span, a column or a line stops fitting the
// compact forms: each node keeps its exact place.
TEST(Positions, LongKeysBlanksAndColumnsKeepTheirExactPlace) {
  auto key = [](size_t n) { return std::string(n, 'k'); };
  auto blanks = [](size_t n) { return std::string(n, ' '); };
  std::vector<std::string> docs;
  for (size_t n : {1021u, 1022u, 1023u, 1024u, 2000u}) {
    docs.push_back(key(n) + " = 1\n");          // a pair
    docs.push_back("x." + key(n) + " = 1\n");   // a dotted pair
    docs.push_back(key(n) + " = [1]\n");        // an array
    docs.push_back(key(n) + " = {a = 1}\n");    // an inline table
    docs.push_back("[" + key(n) + "]\n");       // a header
    docs.push_back("[" + key(n) + ".t]\n");     // an implicit table
    docs.push_back("[[" + key(n) + "]]\n");     // an array of tables
    docs.push_back("\"" + key(n) + "\" = 1\n"); // a quoted key
  }
  for (size_t n : {59u, 60u, 61u, 62u, 63u, 64u, 200u}) {
    docs.push_back("a" + blanks(n) + "= 1\n");
    docs.push_back("a =" + blanks(n) + "[1]\n");
    docs.push_back("a" + blanks(n) + "= {}\n");
    docs.push_back("[" + blanks(n) + "h]\n");
    docs.push_back("[[" + blanks(n) + "h]]\n");
    docs.push_back("[" + blanks(n) + "h.t]\n");
  }
  for (size_t n : {126u, 127u, 128u, 129u, 300u, 20000u}) {
    docs.push_back("t = {" + blanks(n) + "a = 1, b = 'x'}\n");   // pairs past column 128
    docs.push_back("a = [" + blanks(n) + "1, 'x', [2], {}]\n");  // elements past it
    docs.push_back(blanks(n) + "[h]\n" + blanks(n) + "k = 1\n"); // indented lines
  }
  // Counted up to the last bytes of a text without a final line feed.
  docs.push_back("x = [\"\xC3\xA9\", 1]");
  docs.push_back("t = {a = \"\xE6\x97\xA5\", b = 2}");
  docs.push_back("t = {a = \"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\", b = 2, c = 3}");
  // Key segments that are multi-line strings holding a line break: the
  // place is the key's start, the line queries give its last segment's line.
  docs.push_back("\"\"\"a\\\n  b\"\"\".c = 1\n");
  docs.push_back("\"\"\"a\\\n  b\"\"\" = [1]\n");
  docs.push_back("[\"\"\"a\\\n  b\"\"\".t]\n");
  docs.push_back("[[\"\"\"a\\\n  b\"\"\"]]\n");
  for (const std::string& doc : docs) {
    for (const storage& s : kStorages) {
      SCOPED_TRACE(shown(doc.substr(0, 80)) + ", " + s.name);
      parsed p(doc, s);
      if (!p.root()) continue;
      EXPECT_EQ(check_positions(p.root(), doc.data(), doc.size()), "");
    }
  }
}

// toml_parse_ex reads a text without a NUL: no count reads past its end,
// and strict mode and a memory limit place nodes alike.
TEST(Positions, OfATextWithoutNulAreCountedWithinIt) {
  const std::string doc = "a = [\"\xC3\xA9\", 1]\n[t]\nk = {x = \"\xE6\x97\xA5\", y = 2}";
  for (int strict : {0, 1}) {
    for (uint64_t limit : {uint64_t{0}, uint64_t{1} << 20}) {
      SCOPED_TRACE("strict " + std::to_string(strict) + ", limit " +
                   std::to_string(limit));
      // A block of exactly the text's size, so that a read past it is caught
      // under the sanitizer.
      std::vector<char> text(doc.begin(), doc.end());
      toml_options opts{};
      opts.strict = strict;
      opts.max_memory = limit;
      toml_error err;
      toml_table* root = toml_parse_ex(text.data(), text.size(), &opts, &err);
      ASSERT_NE(root, nullptr) << err.message;
      EXPECT_EQ(check_positions(root, text.data(), text.size()), "");
      toml_free(root);
    }
  }
}

TEST(Positions, OfAMultiLineKeyAreItsStartWhileItsLineIsItsLastSegments) {
  const std::string doc = "\"\"\"a\\\n  b\"\"\".c = 1\n";
  for (const storage& s : kStorages) {
    SCOPED_TRACE(s.name);
    parsed p(doc, s);
    const toml_table* ab = toml_table_in(p.root(), "ab");
    ASSERT_NE(ab, nullptr);
    toml_position pair = toml_position_in(ab, "c");
    EXPECT_EQ(pair.line, 1);
    EXPECT_EQ(pair.offset, 0);
    EXPECT_EQ(pair.key_length, 14);
    EXPECT_EQ(toml_line_in(ab, "c"), 2);
    EXPECT_EQ(toml_table_position(ab).line, 1);
    EXPECT_EQ(toml_table_line(ab), 1);
  }
}

TEST(Positions, NullArgumentsIndexesOutOfRangeAndTheRootAnswerNothing) {
  const std::string doc = "k = 1\na = [1]\n[t]\n";
  parsed p(doc, kStorages[1]);
  ASSERT_NE(p.root(), nullptr);
  const toml_array* a = toml_array_in(p.root(), "a");
  const toml_entry missing = toml_entry_in(p.root(), "missing");
  const toml_entry of_null = toml_entry_in(nullptr, "k");
  struct row {
    const char* what;
    toml_position got;
  } rows[] = {
      {"NULL entry", toml_entry_position(nullptr)},
      {"missing entry", toml_entry_position(&missing)},
      {"entry of a NULL table", toml_entry_position(&of_null)},
      {"NULL table by key", toml_position_in(nullptr, "k")},
      {"NULL key", toml_position_in(p.root(), nullptr)},
      {"missing key", toml_position_in(p.root(), "missing")},
      {"NULL array", toml_position_at(nullptr, 0)},
      {"element -1", toml_position_at(a, -1)},
      {"element past the end", toml_position_at(a, 1)},
      {"element INT_MIN", toml_position_at(a, INT_MIN)},
      {"NULL table by index", toml_table_kval_position(nullptr, 0)},
      {"pair -1", toml_table_kval_position(p.root(), -1)},
      {"pair past the end", toml_table_kval_position(p.root(), 1)},
      {"pair INT_MAX", toml_table_kval_position(p.root(), INT_MAX)},
      {"NULL table", toml_table_position(nullptr)},
      {"the root", toml_table_position(p.root())},
      {"NULL array itself", toml_array_position(nullptr)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got.line, 0);
    EXPECT_EQ(r.got.column, 0);
    EXPECT_EQ(r.got.offset, -1);
    EXPECT_EQ(r.got.key_offset, -1);
    EXPECT_EQ(r.got.key_length, 0);
    EXPECT_EQ(r.got.value_offset, -1);
    EXPECT_EQ(r.got.value_length, 0);
  }
}

// The characters of [p, end) are its bytes less its UTF-8 continuation
// bytes, counted eight bytes at a time and the last one to seven either in
// one more word read on toward stop (a little-endian target, where the text
// is readable that far) or one by one (near stop, or big-endian): for every
// start, length and readable end, with continuation bytes in every place of
// a word.
TEST(Characters, AreTheBytesLessTheContinuationBytesWhereverTheTextEnds) {
  std::string text;
  for (const char* piece :
       {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80\xBF", "\xFF", "z "})
    text += piece;
  text += text + text; // 45 bytes
  const char* base = text.data();
  for (size_t start = 0; start < 16; start++) {
    for (size_t len = 0; start + len <= text.size(); len++) {
      const char* p = base + start;
      const char* end = p + len;
      int32_t want = 0;
      for (const char* q = p; q < end; q++)
        want += (static_cast<unsigned char>(*q) & 0xC0) != 0x80;
      const char* text_end = base + text.size();
      const char* stops[] = {end, end + (text_end - end) / 2, text_end};
      for (const char* stop : stops)
        ASSERT_EQ(toml::internal::characters(p, end, stop), want)
            << "start " << start << " length " << len << " readable to " << stop - end
            << " bytes past the end";
    }
  }
}

// The element record packs offset, line and sort into one word.
TEST(ElementRecord, KeepsTheLargestLineAndOffsetWithItsSort) {
  char text[] = "x";
  toml_table tab{};
  toml_array arr{};
  for (int32_t v : {0, 1, 0x12345678, INT32_MAX - 1, INT32_MAX}) {
    SCOPED_TRACE(v);
    toml_arritem e{};
    e.set_val(text, v, INT32_MAX - v);
    EXPECT_EQ(e.sort(), 'v');
    EXPECT_EQ(e.val(), text);
    EXPECT_EQ(e.line(), v);
    EXPECT_EQ(e.offset(), INT32_MAX - v);
    e.set_arr(&arr, INT32_MAX - v, v);
    EXPECT_EQ(e.sort(), 'a');
    EXPECT_EQ(e.arr(), &arr);
    EXPECT_EQ(e.val(), nullptr);
    EXPECT_EQ(e.line(), INT32_MAX - v);
    EXPECT_EQ(e.offset(), v);
    e.set_tab(&tab, v, v);
    EXPECT_EQ(e.sort(), 't');
    EXPECT_EQ(e.tab(), &tab);
    EXPECT_EQ(e.arr(), nullptr);
  }
}

TEST(Walk, VisitsEachTablesEntriesInDocumentOrder) {
  struct row {
    const char* doc;
    const char* path;  // the table walked: keys by toml_table_in, empty for the root
    const char* order; // group:key for each entry
  } rows[] = {
      {"", "", ""},
      {"b = 1\nt = {x = 1}\na = [1]\nc = 'x'\n", "", "v:b t:t a:a v:c"},
      {"z.a = 1\nk = 2\nz.b = 3\narr = [1]\n", "", "t:z v:k a:arr"},
      {"z.a = 1\nk = 2\nz.b = [3]\nz.c = 4\n", "z", "v:a a:b v:c"},
      {"[[x]]\n[y]\n[x.z]\n[w.v]\n", "", "a:x t:y t:w"},
      {"[s.b]\n[s]\nk = 1\nl = [1]\n[s.a]\n", "s", "t:b v:k a:l t:a"},
      {"t = {c = 1, b = [2], a = {}, d = 4}\n", "t", "v:c a:b t:a v:d"},
      {"[[q]]\n[[q.r]]\n[q.s]\n[[q.r]]\n[q.t]\n", "", "a:q"},
  };
  for (const row& r : rows) {
    for (const storage& s : kStorages) {
      SCOPED_TRACE(std::string(r.doc) + " in " + r.path + ", " + s.name);
      parsed p(r.doc, s);
      const toml_table* t = p.root();
      std::string path = r.path;
      while (t && !path.empty()) {
        size_t dot = path.find('.');
        t = toml_table_in(t, path.substr(0, dot).c_str());
        path = dot == std::string::npos ? "" : path.substr(dot + 1);
      }
      ASSERT_NE(t, nullptr);
      std::string order;
      toml_walk w = toml_table_walk(t);
      while (toml_walk_next(&w)) {
        order += std::string(order.empty() ? "" : " ") + w.group + ":" + w.key;
        // The entry as the positional calls give it.
        const char* key = nullptr;
        switch (w.group) {
        case 'v':
          EXPECT_EQ(w.raw, toml_table_kval_at(t, w.index, &key));
          EXPECT_EQ(w.arr, nullptr);
          EXPECT_EQ(w.tab, nullptr);
          break;
        case 'a':
          EXPECT_EQ(w.arr, toml_table_arr_at(t, w.index, &key));
          EXPECT_EQ(w.raw, nullptr);
          EXPECT_EQ(w.tab, nullptr);
          break;
        default:
          EXPECT_EQ(w.tab, toml_table_tab_at(t, w.index, &key));
          EXPECT_EQ(w.raw, nullptr);
          EXPECT_EQ(w.arr, nullptr);
          break;
        }
        EXPECT_EQ(key, w.key);
      }
      EXPECT_EQ(order, r.order);
      // Done is done: the entry stays cleared.
      EXPECT_EQ(toml_walk_next(&w), 0);
      EXPECT_EQ(w.key, nullptr);
      EXPECT_EQ(w.group, 0);
    }
  }
}

TEST(Walk, OfNullIsEmptyAndANullWalkHasNoNext) {
  toml_walk w = toml_table_walk(nullptr);
  EXPECT_EQ(w.key, nullptr);
  EXPECT_EQ(toml_walk_next(&w), 0);
  EXPECT_EQ(w.key, nullptr);
  EXPECT_EQ(w.raw, nullptr);
  EXPECT_EQ(w.arr, nullptr);
  EXPECT_EQ(w.tab, nullptr);
  EXPECT_EQ(toml_walk_next(nullptr), 0);
}

// A big table's walk: its entries are in the key index, and the walk reads
// the lists as a small table's.
TEST(Walk, OfATableOfEverySizeVisitsEveryEntryOnce) {
  for (int n : {0, 1, 2, 3, 63, 64, 65, 200}) {
    std::string doc;
    for (int i = 0; i < n; i++) {
      std::string k = std::to_string(i);
      doc += i % 3 == 0   ? "p" + k + " = " + k + "\n"
             : i % 3 == 1 ? "a" + k + " = [" + k + "]\n"
                          : "t" + k + ".x = " + k + "\n";
    }
    for (const storage& s : kStorages) {
      SCOPED_TRACE(std::to_string(n) + " entries, " + s.name);
      parsed p(doc, s);
      ASSERT_NE(p.root(), nullptr);
      toml_walk w = toml_table_walk(p.root());
      int i = 0;
      while (toml_walk_next(&w)) {
        std::string k = std::to_string(i);
        EXPECT_EQ(w.key, (i % 3 == 0 ? "p" : i % 3 == 1 ? "a" : "t") + k);
        i++;
      }
      EXPECT_EQ(i, n);
    }
  }
}

// ---- The C++ views -------------------------------------------------------------

namespace {

bool same_place(const toml_position& a, const toml_position& b) {
  return a.line == b.line && a.column == b.column && a.offset == b.offset &&
         a.key_offset == b.key_offset && a.key_length == b.key_length &&
         a.value_offset == b.value_offset && a.value_length == b.value_length;
}

} // namespace

TEST(CppPositions, ViewsAndEntriesGiveTheCPositions) {
  const std::string doc = "b = 1\n[t]\nx = [10, {y = 'z'}, [3]]\nw.v = 2\n[[q]]\n";
  toml_tree::parse_result r = toml_tree::parse(doc);
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();
  toml_tree::table t = root.get_table("t");
  toml_tree::array x = t.get_array("x");
  const toml_table* ct = t.get();
  const toml_array* cx = x.get();
  struct row {
    const char* what;
    toml_tree::position got;
    toml_position want;
  } rows[] = {
      {"table", t.position(), toml_table_position(ct)},
      {"array", x.position(), toml_array_position(cx)},
      {"scalar by key", root.get("b").position(), toml_position_in(root.get(), "b")},
      {"table by key", root.get("t").position(), toml_position_in(root.get(), "t")},
      {"array by key", t.get("x").position(), toml_position_in(ct, "x")},
      {"element", x[0].position(), toml_position_at(cx, 0)},
      {"element's view", x[0].get().position(), toml_position_at(cx, 0)},
      {"table element", x[1].get().position(), toml_position_at(cx, 1)},
      {"array element", x[2].get().position(), toml_position_at(cx, 2)},
      {"scalar at a path", root.at_path("t.x[1].y").position(),
       toml_position_in(toml_table_at(cx, 1), "y")},
      {"element at a path", root.at_path("t.x[0]").position(), toml_position_at(cx, 0)},
      {"array of tables element", root.at_path("q[0]").position(),
       toml_position_at(toml_array_in(root.get(), "q"), 0)},
  };
  for (const row& e : rows) {
    SCOPED_TRACE(e.what);
    EXPECT_TRUE(same_place(e.got, e.want));
    EXPECT_TRUE(static_cast<bool>(e.got));
  }
  EXPECT_EQ(root.get("b").position().key_in(doc), "b");
  EXPECT_EQ(root.get("b").position().value_in(doc), "1");
  EXPECT_EQ(t.get("x").position().value_in(doc), "[10, {y = 'z'}, [3]]");
  EXPECT_EQ(t.position().key_in(doc), "t");
  EXPECT_TRUE(t.position().has_key());
  EXPECT_FALSE(t.position().has_value());
  EXPECT_EQ(x[0].position().key_in(doc), "");
  // A text shorter than the parsed one cuts nothing.
  EXPECT_EQ(root.get("b").position().value_in("b ="), "");

  // Entries by group and in document order carry the same positions.
  for (const toml_tree::entry& e : t.entries())
    EXPECT_TRUE(
        same_place(e.position(), toml_position_in(ct, std::string(e.key).c_str())))
        << e.key;
  std::vector<std::string> order;
  for (const toml_tree::entry& e : t.entries_in_order()) {
    order.push_back(std::string(e.key));
    EXPECT_TRUE(
        same_place(e.position(), toml_position_in(ct, std::string(e.key).c_str())))
        << e.key;
    EXPECT_EQ(e.line, e.view.line());
    EXPECT_EQ(e.type, e.view.type());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"x", "w"}));
  std::vector<std::string> top;
  for (const toml_tree::entry& e : root.entries_in_order())
    top.push_back(std::string(e.key));
  EXPECT_EQ(top, (std::vector<std::string>{"b", "t", "q"}));
}

TEST(CppPositions, EmptyViewsAndTheRootHaveNone) {
  toml_tree::parse_result r = toml_tree::parse("a = [1]\n");
  ASSERT_TRUE(r);
  toml_tree::table root = r.doc.root();
  struct row {
    const char* what;
    toml_tree::position got;
  } rows[] = {
      {"the root", root.position()},
      {"empty table", toml_tree::table().position()},
      {"empty array", toml_tree::array().position()},
      {"empty value", toml_tree::value().position()},
      {"missing key", root.get("missing").position()},
      {"element out of range", root.get_array("a")[5].position()},
      {"element of an empty array view", toml_tree::array()[0].position()},
      {"default", toml_tree::position()},
  };
  for (const row& e : rows) {
    SCOPED_TRACE(e.what);
    EXPECT_FALSE(static_cast<bool>(e.got));
    EXPECT_EQ(e.got.offset, -1);
    EXPECT_FALSE(e.got.has_key());
    EXPECT_FALSE(e.got.has_value());
  }
  int n = 0;
  for (const toml_tree::entry& e : toml_tree::table().entries_in_order()) {
    (void)e;
    n++;
  }
  EXPECT_EQ(n, 0);
  // Iterators step as forward iterators do.
  auto range = root.entries_in_order();
  auto it = range.begin();
  EXPECT_NE(it, range.end());
  auto old = it++;
  EXPECT_EQ((*old).key, "a");
  EXPECT_EQ(it, range.end());
}
