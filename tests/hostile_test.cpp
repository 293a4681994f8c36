// Hostile documents: nesting far beyond the limit, huge keys and strings,
// huge tables and arrays, every byte value at every position, and every
// truncation of a document. Each gives a tree or a clear message, without a
// crash, in time linear in its size.
//
// TOML_HOSTILE_SCALE=k in the environment multiplies the large sizes by k,
// to compare run times at two sizes by hand; the tests never time anything.
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char too_deep[] = "nesting too deep; max allowed is 64.";
constexpr char path_too_deep[] = "table path is too deep; max allowed is 10.";

size_t scale() {
  const char* s = std::getenv("TOML_HOSTILE_SCALE");
  long k = s ? std::atol(s) : 1;
  return k > 0 ? static_cast<size_t>(k) : 1;
}

struct tree_deleter {
  void operator()(toml_table* t) const { toml_free(t); }
};
using tree = std::unique_ptr<toml_table, tree_deleter>;

// The outcome of one parse: the tree, or null and the message.
struct parsed {
  tree root;
  std::string msg;
};

parsed parse(const std::string& text) {
  char err[200];
  std::memset(err, 'x', sizeof err);
  parsed p{tree(toml_parse(text.c_str(), err, sizeof err)), {}};
  p.msg.assign(err, strnlen(err, sizeof err));
  return p;
}

parsed parse_stream(const std::string& bytes) {
  char err[200];
  std::memset(err, 'x', sizeof err);
  FILE* fp = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (!fp) {
    ADD_FAILURE() << "fmemopen failed";
    return {};
  }
  parsed p{tree(toml_parse_file(fp, err, sizeof err)), {}};
  std::fclose(fp);
  p.msg.assign(err, strnlen(err, sizeof err));
  return p;
}

// n copies of s, built by doubling so that huge texts take little time.
std::string repeat(std::string_view s, size_t n) {
  if (n == 0) return {};
  std::string out(s);
  out.reserve(s.size() * n);
  while (out.size() * 2 <= s.size() * n)
    out.append(out);
  out.append(out, 0, s.size() * n - out.size());
  return out;
}

// A failed parse's message has one of the library's forms.
bool is_message(const std::string& m) {
  auto tagged = [&m](std::string_view head) {
    if (m.compare(0, head.size(), head) != 0 || m.back() != ')') return false;
    std::string_view tag(m.data() + head.size(), m.size() - head.size() - 1);
    return tag.size() > 7 && tag.substr(0, 7) == "toml.c:" &&
           tag.find_first_not_of("0123456789", 7) == std::string_view::npos;
  };
  if (m == "out of memory" || tagged("out of memory (")) return true;
  if (m.compare(0, 5, "line ") != 0) return false;
  size_t p = m.find_first_not_of("0123456789", 5);
  return p != 5 && m[5] != '0' && p != std::string::npos && m.compare(p, 2, ": ") == 0 &&
         m.size() > p + 2;
}

// The line number of a "line N: ..." message, or 0.
long message_line(const std::string& m) {
  return m.compare(0, 5, "line ") == 0 ? std::atol(m.c_str() + 5) : 0;
}

// Every scalar of the tree converted once, as a caller would; strings
// released. Returns the number of scalars.
long convert_all(const toml_table* t);

long convert_raw(const char* raw) {
  char* s = nullptr;
  if (toml_rtos(raw, &s) == 0) std::free(s);
  int b;
  int64_t i;
  double d;
  toml_timestamp ts;
  (void)toml_rtob(raw, &b);
  (void)toml_rtoi(raw, &i);
  (void)toml_rtod(raw, &d);
  (void)toml_rtots(raw, &ts);
  return 1;
}

long convert_array(const toml_array* a) {
  long n = 0;
  for (int i = 0; i < toml_array_nelem(a); i++) {
    if (const char* raw = toml_raw_at(a, i)) n += convert_raw(raw);
    if (const toml_array* sub = toml_array_at(a, i)) n += convert_array(sub);
    if (const toml_table* sub = toml_table_at(a, i)) n += convert_all(sub);
  }
  return n;
}

long convert_all(const toml_table* t) {
  long n = 0;
  for (int i = 0; i < toml_table_nkval(t); i++)
    n += convert_raw(toml_raw_in(t, toml_key_in(t, i)));
  for (int i = 0; i < toml_table_narr(t); i++)
    n += convert_array(toml_array_in(t, toml_key_in(t, toml_table_nkval(t) + i)));
  for (int i = 0; i < toml_table_ntab(t); i++)
    n += convert_all(
        toml_table_in(t, toml_key_in(t, toml_table_nkval(t) + toml_table_narr(t) + i)));
  return n;
}

// ---- Nesting ---------------------------------------------------------------

// One way of nesting n levels deep, as a one-line document. A dotted key
// counts a level for each segment, but its last segment names an entry
// and makes no table of its own: the tree is one level shallower for each
// dotted key on the way down.
struct nesting_form {
  const char* name;
  std::string (*make)(size_t n);
  size_t (*dotted_keys)(size_t n) = [](size_t) { return size_t{0}; };
};

const nesting_form nesting_forms[] = {
    {"arrays", [](size_t n) { return "a = " + repeat("[", n) + repeat("]", n); }},
    {"unclosed arrays", [](size_t n) { return "a = " + repeat("[", n); }},
    {"arrays after elements",
     [](size_t n) { return "a = " + repeat("[1, ", n) + repeat("]", n); }},
    {"inline tables",
     [](size_t n) { return "a = " + repeat("{b = ", n) + "1" + repeat("}", n); }},
    {"unclosed inline tables", [](size_t n) { return "a = " + repeat("{b = ", n); }},
    {"dotted keys", [](size_t n) { return "a" + repeat(".a", n - 1) + " = 1"; },
     [](size_t) { return size_t{1}; }},
    {"dotted keys inside an inline table",
     [](size_t n) { return "a = {b" + repeat(".b", n - 2) + " = 1}"; },
     [](size_t) { return size_t{1}; }},
    {"arrays of inline tables",
     [](size_t n) {
       return "a = " + repeat("[{b = ", n / 2) + (n % 2 ? "[1]" : "1") +
              repeat("}]", n / 2);
     }},
    {"inline tables of arrays",
     [](size_t n) {
       return "a = " + repeat("{b = [", n / 2) + (n % 2 ? "{}" : "1") +
              repeat("]}", n / 2);
     }},
    {"dotted keys holding arrays",
     [](size_t n) {
       return "a" + repeat(".a", n / 2 - 1) + " = " + repeat("[", n - n / 2) +
              repeat("]", n - n / 2);
     },
     [](size_t) { return size_t{1}; }},
    // Three levels each, and arrays for the rest.
    {"inline tables of dotted keys",
     [](size_t n) {
       return "a = " + repeat("{b.c = ", n / 3) + repeat("[", n % 3) + "1" +
              repeat("]", n % 3) + repeat("}", n / 3);
     },
     [](size_t n) { return n / 3; }},
    // Four levels each, and arrays for the rest.
    {"arrays of inline tables of dotted keys",
     [](size_t n) {
       return "a = " + repeat("[{b.c = ", n / 4) + repeat("[", n % 4) + "1" +
              repeat("]", n % 4) + repeat("}]", n / 4);
     },
     [](size_t n) { return n / 4; }},
};

// Depth of the deepest node below t, counting arrays and tables.
size_t depth_of(const toml_array* a);
size_t depth_of(const toml_table* t) {
  size_t d = 0;
  for (int i = 0; i < toml_table_narr(t); i++)
    d = std::max(d, depth_of(toml_array_in(t, toml_key_in(t, toml_table_nkval(t) + i))));
  for (int i = 0; i < toml_table_ntab(t); i++)
    d = std::max(d,
                 depth_of(toml_table_in(
                     t, toml_key_in(t, toml_table_nkval(t) + toml_table_narr(t) + i))));
  return d + 1;
}
size_t depth_of(const toml_array* a) {
  size_t d = 0;
  for (int i = 0; i < toml_array_nelem(a); i++) {
    if (const toml_array* sub = toml_array_at(a, i)) d = std::max(d, depth_of(sub));
    if (const toml_table* sub = toml_table_at(a, i)) d = std::max(d, depth_of(sub));
  }
  return d + 1;
}

TEST(HostileNesting, EveryFormIsAcceptedAtTheLimit) {
  for (const auto& f : nesting_forms) {
    if (std::string_view(f.name).substr(0, 8) == "unclosed") continue;
    SCOPED_TRACE(f.name);
    parsed p = parse(f.make(TOML_MAX_NESTING));
    ASSERT_TRUE(p.root) << p.msg;
    // The root, then one array or table for each level but the last
    // segments of dotted keys.
    EXPECT_EQ(depth_of(p.root.get()),
              1 + TOML_MAX_NESTING - f.dotted_keys(TOML_MAX_NESTING));
    convert_all(p.root.get());
  }
}

TEST(HostileNesting, EveryFormIsRefusedOneLevelBeyondTheLimit) {
  for (const auto& f : nesting_forms) {
    SCOPED_TRACE(f.name);
    parsed p = parse(f.make(TOML_MAX_NESTING + 1));
    EXPECT_FALSE(p.root);
    EXPECT_EQ(p.msg, std::string("line 1: ") + too_deep);
  }
}

TEST(HostileNesting, EveryFormIsRefusedFarBeyondTheLimit) {
  size_t n = 1000000 * scale();
  for (const auto& f : nesting_forms) {
    SCOPED_TRACE(f.name);
    parsed p = parse(f.make(n));
    EXPECT_FALSE(p.root);
    EXPECT_EQ(p.msg, std::string("line 1: ") + too_deep);
    // The same through a stream.
    parsed q = parse_stream(f.make(n));
    EXPECT_FALSE(q.root);
    EXPECT_EQ(q.msg, p.msg);
  }
}

TEST(HostileNesting, NestingOverManyLinesNamesTheLineOfTheLevelTooDeep) {
  size_t n = 100000 * scale();
  struct {
    const char* name;
    std::string text;
    int line;
  } cases[] = {
      {"arrays", "a = " + repeat("[\n", n), 65},
      // Inline tables may not span lines; an array inside one may. Two
      // levels a line: the 65th is the brace on line 33.
      {"arrays in inline tables", "a = " + repeat("{b = [\n", n), 33},
      {"arrays after comments", "a = " + repeat("[ # comment\n", n), 65},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    parsed p = parse(c.text);
    EXPECT_FALSE(p.root);
    EXPECT_EQ(p.msg, "line " + std::to_string(c.line) + ": " + too_deep);
  }
}

TEST(HostileNesting, HeaderPathsAreRefusedBeyondTenSegments) {
  auto path = [](size_t n) { return "a" + repeat(".a", n - 1); };
  for (size_t n : {size_t{11}, size_t{12}, 1000000 * scale()}) {
    SCOPED_TRACE(n);
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"[[", "]]"}}) {
      parsed p = parse("x = 1\n" + std::string(open) + path(n) + close + "\n");
      EXPECT_FALSE(p.root);
      EXPECT_EQ(p.msg, std::string("line 2: ") + path_too_deep);
    }
  }
  // Quoted segments count alike; the path is cut off before it ends.
  parsed p = parse("[" + repeat("'a'.", 1000000 * scale()));
  EXPECT_EQ(p.msg, std::string("line 1: ") + path_too_deep);

  parsed ten = parse("[" + path(10) + "]\nx = 1\n[[" + path(9) + ".b]]\n");
  ASSERT_TRUE(ten.root) << ten.msg;
  // The root, nine tables a, the array b and its table.
  EXPECT_EQ(depth_of(ten.root.get()), size_t{12});
}

TEST(HostileNesting, DottedKeysUnderTheDeepestHeaderHaveTheirOwnLimit) {
  std::string header = "[a.b.c.d.e.f.g.h.i.j]\n";
  std::string key = "k" + repeat(".k", TOML_MAX_NESTING - 1); // at the limit
  parsed ok = parse(header + key + " = 1\n");
  ASSERT_TRUE(ok.root) << ok.msg;
  EXPECT_EQ(depth_of(ok.root.get()), size_t{1 + 10 + TOML_MAX_NESTING - 1});

  // One segment more, or the value's own level, is one too many.
  for (const std::string& line : {key + ".k = 1\n", key + " = [1]\n", key + " = {}\n"}) {
    SCOPED_TRACE(line);
    parsed deep = parse(header + line);
    EXPECT_FALSE(deep.root);
    EXPECT_EQ(deep.msg, std::string("line 2: ") + too_deep);
  }
}

// ---- Size ------------------------------------------------------------------

// One large document: how to make it at scale k, and what must come of it.
struct big_case {
  const char* name;
  std::string (*make)(size_t k);
  void (*check)(const parsed& p, size_t k);
  bool stream = false; // read through toml_parse_file
};

constexpr size_t hundred_mb = 100u << 20;
constexpr size_t million = 1000000;

std::string lines(const char* prefix, size_t n, const char* suffix) {
  std::string text;
  text.reserve(n * (std::strlen(prefix) + std::strlen(suffix) + 7));
  for (size_t i = 0; i < n; i++) {
    text += prefix;
    text += std::to_string(i);
    text += suffix;
  }
  return text;
}

void expect_key_length(const parsed& p, size_t len) {
  ASSERT_TRUE(p.root) << p.msg;
  const char* k = toml_key_in(p.root.get(), 0);
  ASSERT_TRUE(k);
  EXPECT_EQ(std::strlen(k), len);
  EXPECT_STREQ(toml_raw_in(p.root.get(), k), "1");
}

void expect_string_length(const parsed& p, size_t len) {
  ASSERT_TRUE(p.root) << p.msg;
  toml_value v = toml_string_in(p.root.get(), "s");
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(std::strlen(v.u.s), len);
  std::free(v.u.s);
}

void expect_message(const parsed& p, const std::string& msg) {
  EXPECT_FALSE(p.root);
  EXPECT_EQ(p.msg, msg);
}

// The entries of table t of the sort that count() counts.
void expect_entries(const parsed& p, int (*count)(const toml_table*), size_t n) {
  ASSERT_TRUE(p.root) << p.msg;
  const toml_table* t = toml_table_in(p.root.get(), "t");
  ASSERT_TRUE(t);
  EXPECT_EQ(count(t), static_cast<int>(n));
}

void expect_elements(const parsed& p, char kind, size_t n) {
  ASSERT_TRUE(p.root) << p.msg;
  const toml_array* a = toml_array_in(p.root.get(), "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(toml_array_nelem(a), static_cast<int>(n));
  EXPECT_EQ(toml_array_kind(a), kind);
}

std::string array_of(const char* element, size_t n) {
  return "a = [" + repeat(std::string(element) + ",", n) + "]\n";
}

const big_case big_cases[] = {
    // Keys and strings of 100 MB.
    {"bare key", [](size_t k) { return std::string(hundred_mb * k, 'k') + " = 1\n"; },
     [](const parsed& p, size_t k) { expect_key_length(p, hundred_mb * k); }},
    {"basic key",
     [](size_t k) {
       // Content that ends in an escape, decoded to two bytes.
       return "\"" + std::string(hundred_mb * k - 6, 'k') + "\\u00E9\" = 1\n";
     },
     [](const parsed& p, size_t k) { expect_key_length(p, hundred_mb * k - 6 + 2); }},
    {"literal key",
     [](size_t k) { return "'" + std::string(hundred_mb * k, 'k') + "' = 1\n"; },
     [](const parsed& p, size_t k) { expect_key_length(p, hundred_mb * k); }},
    {"basic string",
     [](size_t k) { return "s = \"" + std::string(hundred_mb * k, 'x') + "\"\n"; },
     [](const parsed& p, size_t k) { expect_string_length(p, hundred_mb * k); }},
    {"basic string of escapes",
     [](size_t k) { return "s = \"" + repeat("\\t", hundred_mb * k / 2) + "\"\n"; },
     [](const parsed& p, size_t k) { expect_string_length(p, hundred_mb * k / 2); }},
    {"basic string of code points",
     [](size_t k) {
       return "s = \"" + repeat("\\U0001F600", hundred_mb * k / 10) + "\"\n";
     },
     [](const parsed& p, size_t k) { expect_string_length(p, hundred_mb * k / 10 * 4); }},
    {"literal string",
     [](size_t k) { return "s = '" + std::string(hundred_mb * k, 'x') + "'\n"; },
     [](const parsed& p, size_t k) { expect_string_length(p, hundred_mb * k); }},
    // Each line-ending backslash takes its line break and the next indent.
    {"multi-line basic string",
     [](size_t k) {
       return "s = \"\"\"\n" + repeat("line \\\n  ", hundred_mb * k / 9) + "\"\"\"\n";
     },
     [](const parsed& p, size_t k) { expect_string_length(p, hundred_mb * k / 9 * 5); }},
    {"multi-line literal string",
     [](size_t k) {
       return "s = '''\n" + repeat("line\n", hundred_mb * k / 5) + "'''\n";
     },
     [](const parsed& p, size_t k) { expect_string_length(p, hundred_mb * k / 5 * 5); }},
    {"string through a stream",
     [](size_t k) { return "s = '" + std::string(hundred_mb * k, 'x') + "'\n"; },
     [](const parsed& p, size_t k) { expect_string_length(p, hundred_mb * k); }, true},
    // Unterminated, they name the line they open on.
    {"unterminated basic string",
     [](size_t k) { return "a = 1\ns = \"" + std::string(hundred_mb * k, 'x'); },
     [](const parsed& p, size_t) { expect_message(p, "line 2: unterminated quote"); }},
    {"unterminated literal string",
     [](size_t k) { return "a = 1\ns = '" + std::string(hundred_mb * k, 'x'); },
     [](const parsed& p, size_t) { expect_message(p, "line 2: unterminated s-quote"); }},
    {"unterminated multi-line basic string",
     [](size_t k) { return "a = 1\ns = \"\"\"" + repeat("x\n", hundred_mb * k / 2); },
     [](const parsed& p, size_t) {
       expect_message(p, "line 2: unterminated triple-d-quote");
     }},
    {"unterminated multi-line literal string",
     [](size_t k) { return "a = 1\ns = '''" + repeat("x\n", hundred_mb * k / 2); },
     [](const parsed& p, size_t) {
       expect_message(p, "line 2: unterminated triple-s-quote");
     }},
    // A million entries in one table.
    {"pairs", [](size_t k) { return lines("k", million * k, " = 1\n"); },
     [](const parsed& p, size_t k) {
       ASSERT_TRUE(p.root) << p.msg;
       int n = static_cast<int>(million * k);
       EXPECT_EQ(toml_table_nkval(p.root.get()), n);
       std::string last = "k" + std::to_string(n - 1);
       EXPECT_EQ(toml_key_in(p.root.get(), n - 1), last);
       EXPECT_STREQ(toml_raw_in(p.root.get(), last.c_str()), "1");
     }},
    {"pairs and a duplicate",
     [](size_t k) {
       return lines("k", million * k, " = 1\n") + "k" + std::to_string(million * k / 2) +
              " = 2\n";
     },
     [](const parsed& p, size_t k) {
       expect_message(p, "line " + std::to_string(million * k + 1) + ": key exists");
     }},
    {"pairs in an inline table",
     [](size_t k) { return "t = {" + lines("k", million * k, " = 1, ") + "}\n"; },
     [](const parsed& p, size_t k) { expect_entries(p, toml_table_nkval, million * k); }},
    {"dotted pairs", [](size_t k) { return lines("t.k", million * k, " = 1\n"); },
     [](const parsed& p, size_t k) { expect_entries(p, toml_table_nkval, million * k); }},
    {"arrays", [](size_t k) { return lines("t.k", million * k, " = []\n"); },
     [](const parsed& p, size_t k) { expect_entries(p, toml_table_narr, million * k); }},
    {"header tables", [](size_t k) { return lines("[t.k", million * k, "]\n"); },
     [](const parsed& p, size_t k) { expect_entries(p, toml_table_ntab, million * k); }},
    {"inline subtables", [](size_t k) { return lines("t.k", million * k, " = {}\n"); },
     [](const parsed& p, size_t k) { expect_entries(p, toml_table_ntab, million * k); }},
    // A million elements in one array.
    {"integer elements", [](size_t k) { return array_of("1", million * k); },
     [](const parsed& p, size_t k) { expect_elements(p, 'v', million * k); }},
    {"string elements", [](size_t k) { return array_of("'x'", million * k); },
     [](const parsed& p, size_t k) { expect_elements(p, 'v', million * k); }},
    {"date elements", [](size_t k) { return array_of("1979-05-27", million * k); },
     [](const parsed& p, size_t k) { expect_elements(p, 'v', million * k); }},
    {"array elements", [](size_t k) { return array_of("[]", million * k); },
     [](const parsed& p, size_t k) { expect_elements(p, 'a', million * k); }},
    {"inline table elements", [](size_t k) { return array_of("{}", million * k); },
     [](const parsed& p, size_t k) { expect_elements(p, 't', million * k); }},
    {"header table elements", [](size_t k) { return repeat("[[a]]\n", million * k); },
     [](const parsed& p, size_t k) { expect_elements(p, 't', million * k); }},
};

class HostileSize : public testing::TestWithParam<big_case> {};

TEST_P(HostileSize, ParsesOrFailsCleanly) {
  const big_case& c = GetParam();
  size_t k = scale();
  std::string text = c.make(k);
  parsed p = c.stream ? parse_stream(text) : parse(text);
  c.check(p, k);
}

std::string case_name(const testing::TestParamInfo<big_case>& param) {
  std::string s;
  for (const char* c = param.param.name; *c; c++)
    s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Large, HostileSize, testing::ValuesIn(big_cases), case_name);

// Keys that all share one 64-bit FNV-1a hash, the hash of the duplicate-key
// index: pair i holds two 11-byte blocks that reach the same hash state from
// the state that pair i - 1 leaves, so any choice of one block from each
// pair gives the same hash. Found by a parallel collision search in seconds.
constexpr const char* colliding_blocks[][2] = {
    {"Yoqb1CwO4DP", "qqYKhIy2OoI"}, {"EM8MfIXRkJD", "FwtYi4eE0uC"},
    {"QcnBEIeE21O", "Ux-DD0oI3xA"}, {"j3UctqRaIKI", "r3zNhA0MRHM"},
    {"YvmmzPrS3zG", "uyhlaSd5-8F"}, {"hRDdGur6HOP", "KJXo-QDTFTK"},
    {"h9NJbrWcXwF", "aDC284tS9hB"}, {"aV98FyjB3AJ", "hSBkHUY3Y7L"},
    {"iZDJrUeTQdF", "lNnD18pdRQF"}, {"ZkUGs0c5PzE", "oNAq_3p1gFD"},
    {"RJucO58wkAJ", "wZ4otTkTjCK"}, {"wFPV3QiwirC", "RnRMiTD8osI"},
    {"WeQKf-d6nrK", "ndDAGwy_wPH"}, {"xw-muDuiV4O", "F-y82wlAinB"},
    {"dyKJd3t8onI", "NM03f-TH6PP"}, {"VY2-WU3flgF", "jh7Xeh68c4G"},
};

// 65536 distinct keys with one FNV-1a hash, one pair each: an 11 MB document
// that must cost as much as keys of random text, since the index's hash is
// keyed per parse (with FNV-1a it took about a minute, quadratic in the
// number of keys; random keys of the same length take 0.2 s).
TEST(HostileSize, KeysThatShareOneHashCostLinearTime) {
  constexpr size_t nblocks = sizeof colliding_blocks / sizeof colliding_blocks[0];
  std::string text;
  for (size_t i = 0; i < (size_t{1} << nblocks); i++) {
    for (size_t b = 0; b < nblocks; b++)
      text += colliding_blocks[b][(i >> b) & 1];
    text += " = 1\n";
  }
  parsed p = parse(text);
  ASSERT_TRUE(p.root) << p.msg;
  EXPECT_EQ(toml_table_nkval(p.root.get()), 1 << nblocks);
}

// ---- Bytes -----------------------------------------------------------------

// A small document with most constructs, each line short.
const char small_doc[] = "# c\n"
                         "a = \"s\\t\"\n"
                         "b = 'l'\n"
                         "c = [1, 2.5]\n"
                         "d = {e = true}\n"
                         "f.g = 1979-05-27T07:32:00Z\n"
                         "[h]\n"
                         "[[i]]\n"
                         "j = \"\"\"m\"\"\"\n";

void expect_tree_or_message(const parsed& p, const std::string& text) {
  if (p.root) {
    EXPECT_EQ(p.msg, "");
    convert_all(p.root.get());
    return;
  }
  EXPECT_TRUE(is_message(p.msg)) << p.msg;
  long lines = 1;
  for (char c : text)
    lines += c == '\n';
  EXPECT_LE(message_line(p.msg), lines) << p.msg;
}

TEST(HostileBytes, EveryByteAtEveryPositionGivesATreeOrAMessage) {
  const std::string doc = small_doc;
  for (size_t pos = 0; pos <= doc.size(); pos++) {
    for (int b = 0; b < 256; b++) {
      SCOPED_TRACE("byte " + std::to_string(b) + " at " + std::to_string(pos));
      std::string inserted = doc;
      inserted.insert(pos, 1, static_cast<char>(b));
      std::string replaced = doc;
      if (pos < doc.size()) replaced[pos] = static_cast<char>(b);
      std::vector<const std::string*> texts = {&inserted};
      if (pos < doc.size()) texts.push_back(&replaced);
      for (const std::string* text : texts) {
        parsed p = parse(*text);
        if (b == 0) {
          // The text ends at the NUL.
          EXPECT_EQ(test_support::parse_to_dump(text->c_str()),
                    test_support::parse_to_dump(doc.substr(0, pos)));
        } else {
          expect_tree_or_message(p, *text);
        }
        // A stream holds the NUL and is refused at its line.
        parsed q = parse_stream(*text);
        if (b == 0) {
          long line = 1;
          for (size_t i = 0; i < pos; i++)
            line += (*text)[i] == '\n';
          EXPECT_FALSE(q.root);
          EXPECT_EQ(q.msg, "line " + std::to_string(line) + ": NUL byte not allowed");
        } else {
          EXPECT_EQ(q.root == nullptr, p.root == nullptr);
          EXPECT_EQ(q.msg, p.msg);
        }
      }
    }
  }
}

TEST(HostileBytes, InvalidUtf8PassesThroughStringsKeysAndComments) {
  const char* sequences[] = {
      "\x80",             // a continuation byte alone
      "\xbf\xbf",         // two of them
      "\xc3",             // a lead byte without its continuation
      "\xe2\x82",         // a three-byte sequence cut short
      "\xc0\x80",         // an overlong NUL
      "\xe0\x80\xaf",     // an overlong slash
      "\xed\xa0\x80",     // a surrogate
      "\xf4\x90\x80\x80", // beyond U+10FFFF
      "\xf8\x88\x80\x80\x80",
      "\xfe",
      "\xff\xff",
  };
  for (const char* seq : sequences) {
    std::string s = seq;
    SCOPED_TRACE(testing::PrintToString(s));
    struct {
      std::string text;
      const char* key; // the key to read, holding s when it is null
    } places[] = {
        {"v = \"a" + s + "b\"\n", "v"},
        {"v = 'a" + s + "b'\n", "v"},
        {"v = \"\"\"a" + s + "b\"\"\"\n", "v"},
        {"v = '''a" + s + "b'''\n", "v"},
        {"\"a" + s + "b\" = \"a" + s + "b\"\n", nullptr},
        {"'a" + s + "b' = 'a" + s + "b'\n", nullptr},
        {"[\"a" + s + "b\"]\nv = 'a" + s + "b'\n", nullptr},
        {"v = 'a" + s + "b' # " + s + "\n", "v"},
    };
    for (const auto& pl : places) {
      SCOPED_TRACE(testing::PrintToString(pl.text));
      parsed p = parse(pl.text);
      ASSERT_TRUE(p.root) << p.msg;
      std::string key = pl.key ? pl.key : "a" + s + "b";
      const toml_table* t = p.root.get();
      if (toml_table_in(t, key.c_str())) t = toml_table_in(t, key.c_str()), key = "v";
      toml_value v = toml_string_in(t, key.c_str());
      ASSERT_TRUE(v.ok);
      EXPECT_EQ(std::string(v.u.s), "a" + s + "b");
      std::free(v.u.s);
    }
    // Outside quotes these bytes start no token.
    char first[8];
    std::snprintf(first, sizeof first, "0x%02X", static_cast<unsigned char>(s[0]));
    struct {
      std::string text;
      std::string msg;
    } refused[] = {
        {"a" + s + " = 1\n", "line 1: missing ="},
        {s + " = 1\n", "line 1: missing ="},
        {"[a" + s + "]\n", "line 1: invalid key"},
        // An empty token is a scalar element; the same token follows it.
        {"a = [" + s + "]\n",
         "line 1: expected ',' or ']' after an array element, found byte " +
             std::string(first)},
        {"a = {" + s + "}\n", "line 1: missing ="},
    };
    for (const auto& r : refused) {
      SCOPED_TRACE(testing::PrintToString(r.text));
      parsed p = parse(r.text);
      EXPECT_FALSE(p.root);
      EXPECT_EQ(p.msg, r.msg);
    }
  }
}

// ---- Truncation ------------------------------------------------------------

// A document that uses every construct.
const char every_construct[] =
    "\xEF\xBB\xBF# header comment\r\n"
    "title = \"basic \\\"q\\\" \\u00E9 \\U0001F600\\b\\t\\n\\f\\r\\\\\"\n"
    "lit = 'C:\\path'\n"
    "ml = \"\"\"\nline \\\n   more \"\"\"\n"
    "mll = '''\nraw\n'''\n"
    "\"quoted key\" = 1\n"
    "'lit key' = -2\n"
    "dotted.key.path = 0x1F\n"
    "nums = [ 1_000, 0o17, 0b101, +3.5e-2, -inf, nan, ]\n"
    "when = [1979-05-27T07:32:00.999-07:00, 1979-05-27 07:32:00Z, 1979-05-27, 07:32:00]\n"
    "nested = [ [1, 2], [\"a\"], [], [[true]] ]\n"
    "mixed = [ 1, 'x', [2], {y = 3} ]\n"
    "tables = [ {a = 1}, {b.c = 2}, {} ]\n"
    "spread = [\n  1, # one\n  2\n]\n"
    "inline = { x = 1, y = { z = [1] }, w.v = false }\n"
    "[server]\n"
    "host = \"h\"  # trailing\n"
    "[server.db.replica]\n"
    "[ 'quoted' . \"header\" ]\n"
    "[[products]]\n"
    "name = 'hammer'\n"
    "[[products]]\n"
    "[products.detail]\n"
    "k = 1";

TEST(HostileTruncation, EveryPrefixGivesATreeOrAMessage) {
  const std::string doc = every_construct;
  parsed whole = parse(doc);
  ASSERT_TRUE(whole.root) << whole.msg;
  EXPECT_GT(convert_all(whole.root.get()), 30);
  for (size_t n = 0; n <= doc.size(); n++) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    std::string prefix = doc.substr(0, n);
    parsed p = parse(prefix);
    expect_tree_or_message(p, prefix);
    parsed q = parse_stream(prefix);
    EXPECT_EQ(q.root == nullptr, p.root == nullptr);
    EXPECT_EQ(q.msg, p.msg);
  }
}

TEST(HostileTruncation, ADocumentCutInsideAConstructNamesWhatIsMissing) {
  struct {
    const char* text;
    const char* msg;
  } cases[] = {
      {"a = 1\nb", "line 2: missing ="},
      {"a = 1\nb.", "line 2: expected a key after '.', found end of input"},
      {"a = 1\nb =", "line 2: syntax error"},
      {"a = 1\nb = \"x", "line 2: unterminated quote"},
      {"a = 1\nb = \"x\\", "line 2: unterminated quote"},
      {"a = 1\nb = \"\\u00", "line 2: unterminated quote"},
      {"a = 1\nb = 'x", "line 2: unterminated s-quote"},
      {"a = 1\nb = \"\"\"x\n", "line 2: unterminated triple-d-quote"},
      {"a = 1\nb = \"\"\"x\"\"", "line 2: unterminated triple-d-quote"},
      {"a = 1\nb = '''x\n''", "line 2: unterminated triple-s-quote"},
      {"a = 1\nb = [", "line 2: syntax error"},
      {"a = 1\nb = [1",
       "line 2: expected ',' or ']' after an array element, found end of input"},
      {"a = 1\nb = [1,\n", "line 3: syntax error"},
      {"a = 1\nb = {", "line 2: expect a string"},
      {"a = 1\nb = {x = 1",
       "line 2: expected ',' or '}' after an inline-table entry, found end of input"},
      {"a = 1\nb = {x = 1,", "line 2: expect a string"},
      {"a = 1\nb = {x = 1,\n", "line 3: expect a string"},
      {"a = 1\nb = {x", "line 2: missing ="},
      {"a = 1\n[", "line 2: invalid or missing key"},
      {"a = 1\n[t", "line 2: invalid key"},
      {"a = 1\n[t.", "line 2: invalid or missing key"},
      {"a = 1\n[[t", "line 2: invalid key"},
      {"a = 1\n[[t]", "line 2: expects ]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    parsed p = parse(c.text);
    EXPECT_FALSE(p.root);
    EXPECT_EQ(p.msg, c.msg);
  }
}

} // namespace
