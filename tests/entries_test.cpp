// Entries by position, the kinds of entries and raw texts, and the lines
// entries were written on, through the public interface on parsed trees.
#include "internal.h"
#include "toml.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// A parsed document, released with the holder.
class parsed {
public:
  explicit parsed(const std::string& text) {
    char err[200];
    root_ = toml_parse(text.c_str(), err, sizeof err);
    EXPECT_NE(root_, nullptr) << err << " in " << text;
  }
  ~parsed() { toml_free(root_); }
  parsed(const parsed&) = delete;
  parsed& operator=(const parsed&) = delete;
  const toml_table* root() const { return root_; }

private:
  toml_table* root_ = nullptr;
};

const char* const kSentinel = "untouched";

// The entries of tab through the positional calls, as
// "pairs | arrays | subtables", each "key=raw", "key[]" or "key{}", and
// checked against the enumeration and lookups by key on the way.
std::string positional_listing(const toml_table* tab) {
  std::string out;
  int nk = toml_table_nkval(tab), na = toml_table_narr(tab), nt = toml_table_ntab(tab);
  for (int i = 0; i < nk; i++) {
    const char* key = kSentinel;
    const char* raw = toml_table_kval_at(tab, i, &key);
    EXPECT_EQ(key, toml_key_in(tab, i)); // the stored key itself
    EXPECT_EQ(raw, toml_raw_in(tab, key));
    EXPECT_EQ(toml_table_kval_at(tab, i, nullptr), raw);
    out += std::string(i ? " " : "") + key + "=" + raw;
  }
  out += " |";
  for (int i = 0; i < na; i++) {
    const char* key = kSentinel;
    toml_array* arr = toml_table_arr_at(tab, i, &key);
    EXPECT_EQ(key, toml_key_in(tab, nk + i));
    EXPECT_EQ(arr, toml_array_in(tab, key));
    EXPECT_EQ(toml_table_arr_at(tab, i, nullptr), arr);
    out += std::string(" ") + key + "[]";
  }
  out += " |";
  for (int i = 0; i < nt; i++) {
    const char* key = kSentinel;
    toml_table* sub = toml_table_tab_at(tab, i, &key);
    EXPECT_EQ(key, toml_key_in(tab, nk + na + i));
    EXPECT_EQ(sub, toml_table_in(tab, key));
    EXPECT_EQ(toml_table_tab_at(tab, i, nullptr), sub);
    out += std::string(" ") + key + "{}";
  }
  return out;
}

// Every positional call refuses i and sets *key to NULL.
void expect_out_of_range(const toml_table* tab, int i) {
  SCOPED_TRACE("index " + std::to_string(i));
  const char* key = kSentinel;
  EXPECT_EQ(toml_table_kval_at(tab, i, &key), nullptr);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(toml_table_kval_at(tab, i, nullptr), nullptr);
  key = kSentinel;
  EXPECT_EQ(toml_table_arr_at(tab, i, &key), nullptr);
  EXPECT_EQ(key, nullptr);
  key = kSentinel;
  EXPECT_EQ(toml_table_tab_at(tab, i, &key), nullptr);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(toml_table_kval_line(tab, i), 0);
}

} // namespace

TEST(EntriesByPosition, ListEachGroupInTheOrderOfKeyIn) {
  struct row {
    const char* doc;
    const char* root; // positional_listing of the root
  } rows[] = {
      {"", " | |"},
      {"b = 2\nt = {x = 1}\na = [1]\nc = 'x'\n", "b=2 c='x' | a[] | t{}"},
      {"[x]\n[y.z]\n[[q]]\n", " | q[] | x{} y{}"},
      {"a.b = 1\nc = \"\"\"m\nl\"\"\"\n[[e]]\n", "c=\"\"\"m\nl\"\"\" | e[] | a{}"},
      {"\"quoted key\" = 1\n'' = 2\n", "quoted key=1 =2 | |"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.doc);
    parsed p(r.doc);
    if (!p.root()) continue;
    EXPECT_EQ(positional_listing(p.root()), r.root);
    int total = toml_table_nkval(p.root()) + toml_table_narr(p.root()) +
                toml_table_ntab(p.root());
    for (int i : {-1, INT_MIN, total, total + 1, INT_MAX})
      expect_out_of_range(p.root(), i);
  }
}

// Each group has its own range: an index past the pairs is no array.
TEST(EntriesByPosition, EachGroupCountsFromZero) {
  parsed p("k = 1\na = [1]\n[t]\ns = 2\n");
  ASSERT_NE(p.root(), nullptr);
  const char* key = kSentinel;
  EXPECT_EQ(toml_table_kval_at(p.root(), 1, &key), nullptr);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(toml_table_arr_at(p.root(), 1, nullptr), nullptr);
  EXPECT_EQ(toml_table_tab_at(p.root(), 1, nullptr), nullptr);
  const toml_table* t = toml_table_tab_at(p.root(), 0, &key);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(key, "t");
  EXPECT_EQ(positional_listing(t), "s=2 | |");
}

// ---- Kinds -------------------------------------------------------------------

namespace {

struct kind_row {
  const char* raw;
  toml_kind kind;
};

// Raw texts as the parser stores them, and their kinds. Each is also a
// valid array element.
const kind_row kKindRows[] = {
    {"\"s\"", TOML_STRING},
    {"'lit'", TOML_STRING},
    {"\"\"\"multi\nline\"\"\"", TOML_STRING},
    {"'''raw\n'''", TOML_STRING},
    {"\"\"", TOML_STRING},
    {"true", TOML_BOOLEAN},
    {"false", TOML_BOOLEAN},
    {"42", TOML_INTEGER},
    {"-0", TOML_INTEGER},
    {"+1_000", TOML_INTEGER},
    {"0xdead_BEEF", TOML_INTEGER},
    {"0o17", TOML_INTEGER},
    {"0b101", TOML_INTEGER},
    {"9223372036854775807", TOML_INTEGER},
    {"-9223372036854775808", TOML_INTEGER},
    // Of integer form but out of range: not floats.
    {"9223372036854775808", TOML_UNDECODABLE},
    {"-9223372036854775809", TOML_UNDECODABLE},
    {"99999999999999999999", TOML_UNDECODABLE},
    {"+1_000_000_000_000_000_000_000", TOML_UNDECODABLE},
    {"0xffff_ffff_ffff_ffff_f", TOML_UNDECODABLE},
    {"3.14", TOML_FLOAT},
    {"-0.0", TOML_FLOAT},
    {"1e3", TOML_FLOAT},
    {"6.626E-34", TOML_FLOAT},
    {"99999999999999999999.0", TOML_FLOAT},
    {"1e30", TOML_FLOAT},
    {"inf", TOML_FLOAT},
    {"-inf", TOML_FLOAT},
    {"+nan", TOML_FLOAT},
    {"1e400", TOML_UNDECODABLE}, // out of a double's range
    {"1979-05-27T07:32:00Z", TOML_OFFSET_DATETIME},
    {"1979-05-27t07:32:00z", TOML_OFFSET_DATETIME},
    {"1979-05-27 07:32:00+05:30", TOML_OFFSET_DATETIME},
    {"1979-05-27T07:32:00.999999-07", TOML_OFFSET_DATETIME},
    {"1979-05-27T07:32:00", TOML_LOCAL_DATETIME},
    {"1979-05-27T07:32:00.5", TOML_LOCAL_DATETIME},
    {"1979-05-27", TOML_LOCAL_DATE},
    {"07:32:00", TOML_LOCAL_TIME},
    {"07:32:00.123456", TOML_LOCAL_TIME},
    {"abc", TOML_UNDECODABLE},
    {"TRUE", TOML_UNDECODABLE},
    {"1.2.3", TOML_UNDECODABLE},
    {"0123", TOML_UNDECODABLE},
    {"1979-05-27T", TOML_UNDECODABLE},
};

const char* kind_name(toml_kind k) {
  switch (k) {
  case TOML_ABSENT: return "absent";
  case TOML_STRING: return "string";
  case TOML_INTEGER: return "integer";
  case TOML_FLOAT: return "float";
  case TOML_BOOLEAN: return "boolean";
  case TOML_OFFSET_DATETIME: return "offset date-time";
  case TOML_LOCAL_DATETIME: return "local date-time";
  case TOML_LOCAL_DATE: return "local date";
  case TOML_LOCAL_TIME: return "local time";
  case TOML_ARRAY: return "array";
  case TOML_TABLE: return "table";
  case TOML_UNDECODABLE: return "undecodable";
  }
  return "?";
}

} // namespace

// The same verdict from the raw text, from a pair by key and from an array
// element's stored type letter.
TEST(Kinds, ScalarsByTextByKeyAndByIndex) {
  std::string doc = "a = [";
  for (const kind_row& r : kKindRows)
    doc += std::string(r.raw) + ",\n";
  doc += "]\n";
  int n = 0;
  for (const kind_row& r : kKindRows)
    doc += "k" + std::to_string(n++) + " = " + r.raw + "\n";
  parsed p(doc);
  ASSERT_NE(p.root(), nullptr);
  const toml_array* arr = toml_array_in(p.root(), "a");
  ASSERT_NE(arr, nullptr);
  ASSERT_EQ(toml_array_nelem(arr), n);

  int i = 0;
  for (const kind_row& r : kKindRows) {
    SCOPED_TRACE(r.raw);
    std::string key = "k" + std::to_string(i);
    EXPECT_STREQ(kind_name(toml_raw_kind(r.raw)), kind_name(r.kind));
    EXPECT_STREQ(kind_name(toml_kind_in(p.root(), key.c_str())), kind_name(r.kind));
    EXPECT_STREQ(toml_raw_at(arr, i), r.raw);
    EXPECT_STREQ(kind_name(toml_kind_at(arr, i)), kind_name(r.kind));
    i++;
  }
}

// An element's kind comes from its array's type letter while the array's
// scalars share one, whatever else the array holds, and from its own text
// once they differ.
TEST(Kinds, OfElementsBesideArraysTablesAndScalarsOfOtherTypes) {
  struct row {
    const char* array;
    const char* kinds; // the kind of each element, as kind_name gives it
  } rows[] = {
      {"[1, [2], {}]", "integer array table"},
      {"[[2], 1, 3]", "array integer integer"},
      {"[1.5, 'x', 2024-01-02, 07:00]", "float string local date local time"},
      {"[{}, 1, true]", "table integer boolean"},
      {"['a', \"b\", '''c''']", "string string string"},
      {"[1, 99999999999999999999]", "integer undecodable"},
      {"[1979-05-27T07:32:00Z, 1979-05-27T07:32:00]", "offset date-time local date-time"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.array);
    parsed p(std::string("a = ") + r.array + "\n");
    const toml_array* arr = toml_array_in(p.root(), "a");
    ASSERT_NE(arr, nullptr);
    std::string kinds;
    for (int i = 0; i < toml_array_nelem(arr); i++)
      kinds += std::string(i ? " " : "") + kind_name(toml_kind_at(arr, i));
    EXPECT_EQ(kinds, r.kinds);
  }
}

TEST(Kinds, ContainersAbsentEntriesAndNull) {
  parsed p("v = 1\na = [[1], {x = 1}, 2]\nt = {}\n[[q]]\n");
  ASSERT_NE(p.root(), nullptr);
  const toml_table* root = p.root();
  const toml_array* a = toml_array_in(root, "a");
  ASSERT_NE(a, nullptr);
  struct row {
    const char* what;
    toml_kind got;
    toml_kind want;
  } rows[] = {
      {"pair", toml_kind_in(root, "v"), TOML_INTEGER},
      {"array", toml_kind_in(root, "a"), TOML_ARRAY},
      {"array of tables", toml_kind_in(root, "q"), TOML_ARRAY},
      {"inline table", toml_kind_in(root, "t"), TOML_TABLE},
      {"missing key", toml_kind_in(root, "y"), TOML_ABSENT},
      {"key of a nested entry", toml_kind_in(root, "x"), TOML_ABSENT},
      {"empty key", toml_kind_in(root, ""), TOML_ABSENT},
      {"array element", toml_kind_at(a, 0), TOML_ARRAY},
      {"table element", toml_kind_at(a, 1), TOML_TABLE},
      {"scalar element", toml_kind_at(a, 2), TOML_INTEGER},
      {"index -1", toml_kind_at(a, -1), TOML_ABSENT},
      {"index past the end", toml_kind_at(a, 3), TOML_ABSENT},
      {"INT_MIN", toml_kind_at(a, INT_MIN), TOML_ABSENT},
      {"element of an [[array]]", toml_kind_at(toml_array_in(root, "q"), 0), TOML_TABLE},
      {"NULL text", toml_raw_kind(nullptr), TOML_ABSENT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_STREQ(kind_name(r.got), kind_name(r.want));
  }
}

// A text that starts as a date or a time does is judged by the timestamp
// converter at once: the same kind as the converters in their order give,
// for every cut of each form and each of its bytes replaced.
TEST(Kinds, DateAndTimeTextsHaveTheConvertersVerdict) {
  auto converters_kind = [](const char* t) {
    switch (toml::internal::classify_scalar(t)) {
    case 's': return TOML_STRING;
    case 'b': return TOML_BOOLEAN;
    case 'i': return TOML_INTEGER;
    case 'd': return TOML_FLOAT;
    case 'D': return TOML_LOCAL_DATE;
    case 't': return TOML_LOCAL_TIME;
    case 'T': {
      toml_timestamp ts;
      return toml_rtots(t, &ts) == 0 && ts.z ? TOML_OFFSET_DATETIME : TOML_LOCAL_DATETIME;
    }
    default: return TOML_UNDECODABLE;
    }
  };
  std::vector<std::string> texts;
  for (std::string form : {"1979-05-27T07:32:00.999+05:30", "1979-05-27 07:32Z",
                           "1979-05-27", "07:32:00.5", "07:32", "12:30:00-01"}) {
    for (size_t cut = 0; cut <= form.size(); cut++)
      texts.push_back(form.substr(0, cut));
    for (size_t i = 0; i < form.size(); i++)
      for (char c : {'0', '-', ':', '.', 'e', '_', 'x', ' '}) {
        std::string t = form;
        t[i] = c;
        texts.push_back(t);
      }
  }
  // Numbers with a '-' or ':' where a date's or a time's stands.
  for (const char* t : {"123e-5", "1234e-5", "12e-34", "1_2:3", "12_3-4", "0x12-3", "1:"})
    texts.push_back(t);
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_STREQ(kind_name(toml_raw_kind(t.c_str())),
                 kind_name(converters_kind(t.c_str())));
  }
}

namespace {

// The kind of a text as the converters in their order give it, told here
// without the library's shortcuts: a quote starts a string; a text that
// toml_rtod takes but that has the shape of an integer is out of toml_rtoi's
// range, so no float.
toml_kind converters_kind(const std::string& t) {
  if (!t.empty() && (t[0] == '"' || t[0] == '\'')) return TOML_STRING;
  int b;
  int64_t i;
  double d;
  toml_timestamp ts;
  if (toml_rtob(t.c_str(), &b) == 0) return TOML_BOOLEAN;
  if (toml_rtoi(t.c_str(), &i) == 0) return TOML_INTEGER;
  if (toml_rtod(t.c_str(), &d) == 0) {
    static const std::regex integer_shape(
        "[+-]?([0-9][0-9_]*|0x[0-9a-fA-F][0-9a-fA-F_]*|0o[0-7][0-7_]*|0b[01][01_]*)");
    return std::regex_match(t, integer_shape) ? TOML_UNDECODABLE : TOML_FLOAT;
  }
  if (toml_rtots(t.c_str(), &ts) != 0) return TOML_UNDECODABLE;
  if (!ts.year) return TOML_LOCAL_TIME;
  if (!ts.hour) return TOML_LOCAL_DATE;
  return ts.z ? TOML_OFFSET_DATETIME : TOML_LOCAL_DATETIME;
}

// Every cut of each form, and each of its bytes replaced by one that other
// forms hold there.
std::vector<std::string> mutated_forms(std::initializer_list<const char*> forms) {
  std::vector<std::string> texts;
  for (std::string form : forms) {
    for (size_t cut = 0; cut <= form.size(); cut++)
      texts.push_back(form.substr(0, cut));
    for (size_t i = 0; i < form.size(); i++)
      for (char c : {'0', '1', '9', '-', '+', ':', '.', 'e', 'E', '_', 'x', 'o', 'b', 'f',
                     ' ', 'Z', 'T', 'n', '\''}) {
        std::string t = form;
        t[i] = c;
        texts.push_back(t);
      }
  }
  return texts;
}

} // namespace

// The kind from the first bytes (strings, booleans, numbers with or without a
// prefix, point or exponent, dates and times) against the converters' own
// verdict, for the raw text and for an array element, both where the array's
// type letter gives it and where the array is mixed.
TEST(Kinds, QuickFormsHaveTheConvertersVerdict) {
  std::vector<std::string> texts = mutated_forms({
      "true",
      "false",
      "'s'",
      "\"s\"",
      "42",
      "-17",
      "+1_000",
      "123456789012345678",
      "9223372036854775807",
      "-9223372036854775808",
      "0",
      "-0",
      "0x1F",
      "-0xdead_BEEF",
      "0o755",
      "+0b1011",
      "0x7FFFFFFFFFFFFFFF",
      "0b1111111111111111111111111111111111111111",
      "3.25",
      "-0.5",
      "958_957.7",
      "6E11",
      "1.5e-3",
      "-2e+10",
      "1e400",
      "1e-400",
      "inf",
      "-inf",
      "+nan",
      "1979-05-27T07:32:00.999+05:30",
      "1979-05-27 07:32Z",
      "1979-05-27t07:32:00z",
      "1979-05-27T07:32:00",
      "1979-05-27",
      "07:32:00.5",
      "07:32",
      "12:30:00-01",
  });
  for (const kind_row& r : kKindRows)
    texts.push_back(r.raw);
  bool typed = false, mixed = false; // an element of each way was reached
  for (const std::string& t : texts) {
    SCOPED_TRACE("[" + t + "]");
    toml_kind want = converters_kind(t);
    EXPECT_STREQ(kind_name(toml_raw_kind(t.c_str())), kind_name(want));
    // The text alone in an array (its type letter) and after a string (mixed).
    for (const char* before : {"", "'x', "}) {
      std::string doc = std::string("a = [") + before + t + "]\n";
      std::unique_ptr<toml_table, void (*)(toml_table*)> root(
          toml_parse(doc.c_str(), nullptr, 0), toml_free);
      const toml_array* arr = root ? toml_array_in(root.get(), "a") : nullptr;
      int last = toml_array_nelem(arr) - 1;
      if (!arr || last < 0 || toml_raw_at(arr, last) != t) continue; // not one element
      (*before ? mixed : typed) = true;
      EXPECT_STREQ(kind_name(toml_kind_at(arr, last)), kind_name(want)) << before;
    }
  }
  EXPECT_TRUE(typed);
  EXPECT_TRUE(mixed);
}

// ---- Lines -------------------------------------------------------------------

TEST(Lines, EveryEntryKnowsItsLine) {
  parsed p("# a comment\n"    // 1
           "a = 1\n"          // 2
           "s = \"\"\"\n"     // 3
           "two\n"            // 4
           "three\"\"\"\n"    // 5
           "b = 'x'\n"        // 6
           "[t.u.v]\n"        // 7
           "k = [\n"          // 8
           "  1,\n"           // 9
           "  [2,\n"          // 10
           "   '''3\n"        // 11
           "'''], {i = 1},\n" // 12
           "  4]\n"           // 13
           "[t]\n"            // 14
           "w = 2\n"          // 15
           "[[q]]\n"          // 16
           "\n"               // 17
           "[[q]]\n"          // 18
           "z = {p = [\n"     // 19
           "  {r = 1}]}\n"    // 20
           "d.e.f = 5\n"      // 21
           "[t.n]\n");        // 22
  const toml_table* root = p.root();
  ASSERT_NE(root, nullptr);
  const toml_table* t = toml_table_in(root, "t");
  ASSERT_NE(t, nullptr);
  const toml_table* u = toml_table_in(t, "u");
  ASSERT_NE(u, nullptr);
  const toml_table* v = toml_table_in(u, "v");
  ASSERT_NE(v, nullptr);
  const toml_array* k = toml_array_in(v, "k");
  ASSERT_NE(k, nullptr);
  const toml_array* k1 = toml_array_at(k, 1);
  ASSERT_NE(k1, nullptr);
  const toml_table* k2 = toml_table_at(k, 2);
  ASSERT_NE(k2, nullptr);
  const toml_array* q = toml_array_in(root, "q");
  ASSERT_NE(q, nullptr);
  const toml_table* q1 = toml_table_at(q, 1);
  ASSERT_NE(q1, nullptr);
  const toml_table* z = toml_table_in(q1, "z");
  ASSERT_NE(z, nullptr);
  const toml_array* zp = toml_array_in(z, "p");
  ASSERT_NE(zp, nullptr);
  const toml_table* d = toml_table_in(q1, "d");
  ASSERT_NE(d, nullptr);

  struct row {
    const char* what;
    int got;
    int want;
  } rows[] = {
      {"pair", toml_line_in(root, "a"), 2},
      {"pair by position", toml_table_kval_line(root, 0), 2},
      {"multi-line string: its first line", toml_line_in(root, "s"), 3},
      {"pair after a multi-line string", toml_line_in(root, "b"), 6},
      {"pair after it by position", toml_table_kval_line(root, 2), 6},
      // t is first named by [t.u.v]; [t] later defines it.
      {"implicit table by key", toml_line_in(root, "t"), 7},
      {"implicit table itself", toml_table_line(t), 7},
      {"implicit table, deeper", toml_table_line(u), 7},
      {"header table", toml_table_line(v), 7},
      {"array by key", toml_line_in(v, "k"), 8},
      {"array itself", toml_array_line(k), 8},
      {"scalar element", toml_line_at(k, 0), 9},
      {"nested array element", toml_line_at(k, 1), 10},
      {"nested array itself: its '['", toml_array_line(k1), 10},
      {"multi-line string element", toml_line_at(k1, 1), 11},
      {"inline table element", toml_line_at(k, 2), 12},
      {"inline table element itself: its '{'", toml_table_line(k2), 12},
      {"pair of an inline table", toml_line_in(k2, "i"), 12},
      {"element after the strings", toml_line_at(k, 3), 13},
      {"pair under a reopened implicit table", toml_line_in(t, "w"), 15},
      {"array of tables by key", toml_line_in(root, "q"), 16},
      {"array of tables itself", toml_array_line(q), 16},
      {"[[q]] element", toml_line_at(q, 0), 16},
      {"[[q]] element itself", toml_table_line(toml_table_at(q, 0)), 16},
      {"second [[q]] element", toml_line_at(q, 1), 18},
      {"second [[q]] element itself", toml_table_line(q1), 18},
      {"inline table by key", toml_line_in(q1, "z"), 19},
      {"array in an inline table", toml_array_line(zp), 19},
      {"table element of that array", toml_line_at(zp, 0), 20},
      {"dotted-key table", toml_table_line(d), 21},
      {"dotted-key pair", toml_line_in(toml_table_in(d, "e"), "f"), 21},
      {"last header", toml_line_in(t, "n"), 22},
      {"root", toml_table_line(root), 0},
      {"absent key", toml_line_in(root, "missing"), 0},
      {"key of a nested entry", toml_line_in(root, "w"), 0},
      {"index -1", toml_line_at(k, -1), 0},
      {"index past the end", toml_line_at(k, 4), 0},
      {"INT_MAX", toml_line_at(k, INT_MAX), 0},
      {"pair index -1", toml_table_kval_line(root, -1), 0},
      {"pair index past the pairs", toml_table_kval_line(root, 3), 0},
      {"NULL table", toml_table_line(nullptr), 0},
      {"NULL array", toml_array_line(nullptr), 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got, r.want);
  }
}

// A line feed inside a basic string's escapes or a CRLF line end counts as
// one line; a comment line and blank lines count too.
TEST(Lines, LineEndsOfEveryForm) {
  parsed p("a = 1\r\n\r\n# c\r\nb = \"x\\ny\"\nc = '''\r\n\r\n'''\nd = 2\n");
  ASSERT_NE(p.root(), nullptr);
  EXPECT_EQ(toml_line_in(p.root(), "a"), 1);
  EXPECT_EQ(toml_line_in(p.root(), "b"), 4);
  EXPECT_EQ(toml_line_in(p.root(), "c"), 5);
  EXPECT_EQ(toml_line_in(p.root(), "d"), 8);
}
