// The toml-test cases of TOML 1.0 and 1.1 against the default parse.
//
// Valid cases: the tree must be the suite's typed JSON, value for value
// (integers and floats by value, strings by bytes, date-times by their
// normal form), save for the named exceptions below. Every scalar, comment
// and document of a valid case must also pass the strict checks of its
// version: strict mode must never refuse what TOML allows.
//
// Invalid cases: the default parse is lenient, so how many it refuses is
// printed as a figure, not asserted. The list of every invalid case with
// the default verdict, and for the accepted ones the first strict check
// that refuses one of its texts, goes to toml-test-invalid.txt in the build
// folder.
#include "internal.h"
#include "json_reader.h"
#include "strict.h"
#include "toml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using test_support::json_value;
using test_support::read_json;
using toml::internal::strict_check_comment;
using toml::internal::strict_check_scalar;
using toml::internal::strict_check_utf8;
using toml::internal::strict_fault;
// toml_version alone would name the library's version function of toml.h.
using strict_version = toml::internal::toml_version;

namespace fs = std::filesystem;

namespace {

const fs::path suite_dir = TOML_TEST_SUITE_DIR;

// Valid cases that the default parse reads otherwise on purpose, with why.
// Remove a line once the library reads its case as the suite does.
struct known_exception {
  const char* name;
  const char* why;
};
const known_exception known_exceptions[] = {
    // Keys holding U+0000 or a line break are refused by design.
    {"valid/key/escapes", "a key holding a line break"},
    {"valid/key/space", "a key holding a line break"},
    {"valid/key/quoted-unicode", "a key holding U+0000"},
};

const char* known_exception_why(const std::string& name) {
  for (const known_exception& k : known_exceptions)
    if (name == k.name) return k.why;
  return nullptr;
}

bool read_whole(const fs::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// The case names of a list file (paths without their extension), valid or
// invalid ones, in list order.
std::vector<std::string> cases_of(const char* list, const char* group) {
  std::string text;
  std::vector<std::string> names;
  if (!read_whole(suite_dir / list, &text)) return names;
  std::istringstream lines(text);
  std::string line;
  std::string prefix = std::string(group) + "/";
  while (std::getline(lines, line)) {
    if (line.size() > 5 && line.compare(0, prefix.size(), prefix) == 0 &&
        line.compare(line.size() - 5, 5, ".toml") == 0)
      names.push_back(line.substr(0, line.size() - 5));
  }
  return names;
}

// ---- Texts of a document that the strict checks judge ----------------------

// The comments of a document, each from its '#' up to its line break (a CR
// right before the LF being part of the break). Strings, quoted keys
// included, are skipped with their escapes, so a '#' inside one is no
// comment. An unterminated string ends the scan.
std::vector<std::string_view> comments_of(std::string_view doc) {
  std::vector<std::string_view> out;
  size_t i = 0, n = doc.size();
  auto skip_to_close = [&](char q, bool multi, bool escapes) {
    while (i < n) {
      char c = doc[i];
      if (escapes && c == '\\') {
        i += 2;
        continue;
      }
      if (!multi && c == '\n') return;
      if (c == q) {
        if (!multi) {
          i++;
          return;
        }
        size_t run = 0;
        while (i + run < n && doc[i + run] == q)
          run++;
        i += run;
        if (run >= 3) return;
        continue;
      }
      i++;
    }
  };
  while (i < n) {
    char c = doc[i];
    if (c == '#') {
      size_t end = doc.find('\n', i);
      if (end == std::string_view::npos) end = n;
      size_t stop = end;
      if (end < n && stop > i && doc[stop - 1] == '\r') stop--;
      out.push_back(doc.substr(i, stop - i));
      i = end;
    } else if (c == '"' || c == '\'') {
      bool multi = doc.substr(i, 3) == std::string(3, c);
      i += multi ? 3 : 1;
      skip_to_close(c, multi, c == '"');
    } else {
      i++;
    }
  }
  return out;
}

// The raw scalar texts of a tree, in tree order.
void scalars_of_array(const toml_array* arr, std::vector<std::string>* out);

void scalars_of_table(const toml_table* tab, std::vector<std::string>* out) {
  for (int i = 0; i < toml_table_nkval(tab); i++)
    out->push_back(toml_table_kval_at(tab, i, nullptr));
  for (int i = 0; i < toml_table_narr(tab); i++)
    scalars_of_array(toml_table_arr_at(tab, i, nullptr), out);
  for (int i = 0; i < toml_table_ntab(tab); i++)
    scalars_of_table(toml_table_tab_at(tab, i, nullptr), out);
}

void scalars_of_array(const toml_array* arr, std::vector<std::string>* out) {
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    if (const char* raw = toml_raw_at(arr, i))
      out->push_back(raw);
    else if (const toml_array* a = toml_array_at(arr, i))
      scalars_of_array(a, out);
    else if (const toml_table* t = toml_table_at(arr, i))
      scalars_of_table(t, out);
  }
}

std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The first refusal of the strict checks of version among a document's
// bytes, comments and scalars (those that the tree holds), or empty.
std::string first_strict_refusal(std::string_view doc, const toml_table* tree,
                                 strict_version version) {
  strict_fault f{};
  if (strict_check_utf8(doc, &f) != 0)
    return "document: " + std::string(f.message) + " at byte " + std::to_string(f.offset);
  for (std::string_view c : comments_of(doc))
    if (strict_check_comment(c, &f) != 0)
      return "comment " + printable(c) + ": " + f.message + " at " +
             std::to_string(f.offset);
  if (tree) {
    std::vector<std::string> raws;
    scalars_of_table(tree, &raws);
    for (const std::string& r : raws)
      if (strict_check_scalar(r, version, &f) != 0)
        return "value " + printable(r) + ": " + f.message + " at " +
               std::to_string(f.offset);
  }
  return "";
}

// ---- Comparing a tree with the suite's typed JSON --------------------------

// Date-time text in one normal form: T between date and time, Z upper case,
// the fraction cut or padded to milliseconds (what toml_rtots keeps).
std::string normal_datetime(std::string s) {
  if (s.size() > 10 && (s[10] == 't' || s[10] == ' ')) s[10] = 'T';
  for (char& c : s)
    if (c == 'z') c = 'Z';
  size_t dot = s.find('.');
  if (dot == std::string::npos) return s;
  size_t end = dot + 1;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9')
    end++;
  std::string digits = s.substr(dot + 1, end - dot - 1);
  digits = (digits + "000").substr(0, 3);
  return s.substr(0, dot + 1) + digits + s.substr(end);
}

std::string render_timestamp(const toml_timestamp& ts) {
  char buf[64];
  std::string s;
  if (ts.year) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", *ts.year, *ts.month, *ts.day);
    s += buf;
  }
  if (ts.hour) {
    if (ts.year) s += "T";
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", *ts.hour, *ts.minute, *ts.second);
    s += buf;
    if (ts.millisec) {
      std::snprintf(buf, sizeof buf, ".%03d", *ts.millisec);
      s += buf;
    }
    if (ts.z) s += ts.z;
  }
  return s;
}

bool same_double(double got, const std::string& want) {
  std::string w = want;
  if (!w.empty() && w[0] == '+') w = w.substr(1);
  if (w == "nan" || w == "-nan") return std::isnan(got);
  double expected;
  if (w == "inf")
    expected = INFINITY;
  else if (w == "-inf")
    expected = -INFINITY;
  else
    expected = std::strtod(w.c_str(), nullptr);
  return got == expected && std::signbit(got) == std::signbit(expected);
}

struct comparer {
  std::string why; // the first difference, with its path

  bool differ(const std::string& path, const std::string& what) {
    if (why.empty()) why = (path.empty() ? std::string("(root)") : path) + ": " + what;
    return false;
  }

  bool scalar(const char* raw, toml_kind kind, const json_value& j,
              const std::string& path) {
    const json_value* type = j.find("type");
    const json_value* value = j.find("value");
    if (j.k != json_value::kind::object || !type || !value || j.members.size() != 2)
      return differ(path, "a scalar where the suite has a table or array");
    const std::string& t = type->text;
    const std::string& v = value->text;
    std::string got = printable(raw);
    if (t == "string") {
      if (kind != TOML_STRING) return differ(path, "not a string: " + got);
      char* s = nullptr;
      int len = 0;
      if (toml_rtos_len(raw, &s, &len) != 0)
        return differ(path, "toml_rtos_len refuses " + got);
      std::string decoded(s, static_cast<size_t>(len));
      std::free(s);
      if (decoded != v)
        return differ(path, "string " + printable(decoded) + " for " + printable(v));
      return true;
    }
    if (t == "integer") {
      int64_t i;
      if (kind != TOML_INTEGER || toml_rtoi(raw, &i) != 0)
        return differ(path, "not an integer: " + got);
      if (i != std::strtoll(v.c_str(), nullptr, 10))
        return differ(path, "integer " + std::to_string(i) + " for " + v);
      return true;
    }
    if (t == "float") {
      double d;
      if (kind != TOML_FLOAT || toml_rtod(raw, &d) != 0)
        return differ(path, "not a float: " + got);
      if (!same_double(d, v)) return differ(path, "float " + got + " for " + v);
      return true;
    }
    if (t == "bool") {
      int b;
      if (kind != TOML_BOOLEAN || toml_rtob(raw, &b) != 0)
        return differ(path, "not a boolean: " + got);
      if ((b ? "true" : "false") != v)
        return differ(path, "boolean " + got + " for " + v);
      return true;
    }
    toml_kind want = t == "datetime"         ? TOML_OFFSET_DATETIME
                     : t == "datetime-local" ? TOML_LOCAL_DATETIME
                     : t == "date-local"     ? TOML_LOCAL_DATE
                     : t == "time-local"     ? TOML_LOCAL_TIME
                                             : TOML_ABSENT;
    if (want == TOML_ABSENT) return differ(path, "unknown type " + t);
    toml_timestamp ts;
    if (kind != want || toml_rtots(raw, &ts) != 0)
      return differ(path, "not a " + t + ": " + got);
    std::string r = render_timestamp(ts);
    if (r != normal_datetime(v)) return differ(path, t + " " + r + " for " + v);
    return true;
  }

  bool entry(toml_kind kind, const char* raw, const toml_array* arr,
             const toml_table* tab, const json_value& j, const std::string& path) {
    if (kind == TOML_TABLE) return table(tab, j, path);
    if (kind == TOML_ARRAY) return array(arr, j, path);
    return scalar(raw, kind, j, path);
  }

  bool array(const toml_array* arr, const json_value& j, const std::string& path) {
    if (j.k != json_value::kind::array)
      return differ(path, "an array where the suite has none");
    int n = toml_array_nelem(arr);
    if (static_cast<size_t>(n) != j.items.size())
      return differ(path, std::to_string(n) + " elements for " +
                              std::to_string(j.items.size()));
    for (int i = 0; i < n; i++) {
      std::string p = path + "[" + std::to_string(i) + "]";
      if (!entry(toml_kind_at(arr, i), toml_raw_at(arr, i), toml_array_at(arr, i),
                 toml_table_at(arr, i), j.items[static_cast<size_t>(i)], p))
        return false;
    }
    return true;
  }

  bool table(const toml_table* tab, const json_value& j, const std::string& path) {
    if (j.k != json_value::kind::object ||
        (j.find("type") && j.find("value") &&
         j.find("type")->k == json_value::kind::string))
      return differ(path, "a table where the suite has none");
    size_t n = static_cast<size_t>(toml_table_nkval(tab) + toml_table_narr(tab) +
                                   toml_table_ntab(tab));
    if (n != j.members.size())
      return differ(path,
                    std::to_string(n) + " keys for " + std::to_string(j.members.size()));
    for (const auto& m : j.members) {
      const char* key = m.first.c_str();
      std::string p = path.empty() ? printable(m.first) : path + "." + printable(m.first);
      if (m.first.find('\0') != std::string::npos || !toml_key_exists(tab, key))
        return differ(p, "missing");
      toml_kind kind = toml_kind_in(tab, key);
      if (!entry(kind, toml_raw_in(tab, key), toml_array_in(tab, key),
                 toml_table_in(tab, key), m.second, p))
        return false;
    }
    return true;
  }
};

struct suite_run {
  strict_version version;
  const char* list;
  const char* label;
};

const suite_run runs[] = {
    {strict_version::v1_0, "files-toml-1.0.0", "1.0"},
    {strict_version::v1_1, "files-toml-1.1.0", "1.1"},
};

bool suite_present() {
  return fs::is_regular_file(suite_dir / "files-toml-1.0.0") &&
         fs::is_regular_file(suite_dir / "files-toml-1.1.0");
}

// Parse a case's text as toml_parse_file would: a text holding a NUL byte
// is refused, since toml_parse would read only up to it.
toml_table* parse_case(const std::string& text, char* errbuf, int errbufsz) {
  if (text.find('\0') != std::string::npos) {
    std::snprintf(errbuf, static_cast<size_t>(errbufsz), "holds a NUL byte");
    return nullptr;
  }
  return toml_parse(text.c_str(), errbuf, errbufsz);
}

} // namespace

TEST(TomlTestSuite, ValidCasesGiveTheSuitesTreeAndPassTheStrictChecks) {
  if (!suite_present()) GTEST_SKIP() << "toml-test cases not found in " << suite_dir;
  for (const suite_run& run : runs) {
    std::vector<std::string> names = cases_of(run.list, "valid");
    ASSERT_FALSE(names.empty()) << run.list;
    int same = 0, excused = 0;
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(run.label) + " " + name);
      std::string doc, expected_text;
      ASSERT_TRUE(read_whole(suite_dir / (name + ".toml"), &doc));
      ASSERT_TRUE(read_whole(suite_dir / (name + ".json"), &expected_text));
      json_value expected;
      std::string error;
      ASSERT_TRUE(read_json(expected_text, &expected, &error)) << error;

      char errbuf[200];
      toml_table* tree = parse_case(doc, errbuf, sizeof errbuf);
      comparer cmp;
      bool ok = tree ? cmp.table(tree, expected, "") : cmp.differ("", errbuf);
      const char* why = known_exception_why(name);
      if (ok) {
        same++;
        EXPECT_EQ(why, nullptr) << "now reads as the suite does; drop its exception";
      } else if (why) {
        excused++;
        std::printf("  excused %s %s, %s: %s\n", run.label, name.c_str(), why,
                    cmp.why.c_str());
      } else {
        ADD_FAILURE() << "valid " << run.label << " " << name << ": " << cmp.why;
      }
      std::string strict = first_strict_refusal(doc, tree, run.version);
      EXPECT_EQ(strict, "") << "strict " << run.label << " refuses a valid case";
      toml_free(tree);
    }
    std::printf(
        "valid %s: %d of %zu give the suite's tree (%d more are named exceptions)\n",
        run.label, same, names.size(), excused);
  }
}

// The default parse checks values only when they are read, so it accepts
// some invalid documents by design: its verdicts are figures, not
// assertions. Strict mode must refuse every case, with a line and a column.
TEST(TomlTestSuite, InvalidCasesAreCountedInBothModes) {
  if (!suite_present()) GTEST_SKIP() << "toml-test cases not found in " << suite_dir;
  fs::path report_path = fs::path(TOML_BINARY_DIR) / "toml-test-invalid.txt";
  std::ofstream report(report_path);
  report << "# Invalid toml-test cases: the default parse's verdict, and strict mode's\n"
         << "# refusal with its position.\n";
  for (const suite_run& run : runs) {
    std::vector<std::string> names = cases_of(run.list, "invalid");
    ASSERT_FALSE(names.empty()) << run.list;
    int refused = 0, strict_refused = 0;
    report << "\n## TOML " << run.label << "\n";
    for (const std::string& name : names) {
      std::string doc;
      ASSERT_TRUE(read_whole(suite_dir / (name + ".toml"), &doc)) << name;
      char errbuf[200];
      toml_table* tree = parse_case(doc, errbuf, sizeof errbuf);
      report << name << ": default " << (tree ? "accepts" : "refuses");
      toml_free(tree);
      refused += tree == nullptr;
      toml_options opts{};
      opts.strict = 1;
      opts.version = run.version == strict_version::v1_0 ? TOML_LANG_1_0 : TOML_LANG_1_1;
      toml_error err;
      toml_table* strict = toml_parse_ex(doc.data(), doc.size(), &opts, &err);
      EXPECT_EQ(strict, nullptr) << name << " is read in strict mode";
      toml_free(strict);
      if (!strict) {
        strict_refused++;
        EXPECT_GT(err.line, 0) << name;
        EXPECT_GT(err.column, 0) << name;
        report << "; strict: " << err.line << ":" << err.column << ": " << err.message;
      }
      report << "\n";
    }
    std::printf("invalid %s: %d of %zu refused by the default parse, %d in strict mode\n",
                run.label, refused, names.size(), strict_refused);
  }
  std::printf("the whole list: %s\n", report_path.string().c_str());
}

TEST(TomlTestSuite, TheComparisonNamesTheFirstDifferenceWithItsPath) {
  const char* doc = "i = 1\nf = -0.0\nd = 1979-05-27 07:32:00.5z\n"
                    "a = [1.5, 'x']\n[t]\nn = nan\n";
  const char* same = R"({"i": {"type": "integer", "value": "1"},
      "f": {"type": "float", "value": "-0"},
      "d": {"type": "datetime", "value": "1979-05-27T07:32:00.500Z"},
      "a": [{"type": "float", "value": "1.5"}, {"type": "string", "value": "x"}],
      "t": {"n": {"type": "float", "value": "nan"}}})";
  struct row {
    const char* from; // a piece of same
    const char* to;   // what replaces it
    const char* why;
  };
  const row rows[] = {
      {"", "", ""},
      {R"("value": "1")", R"("value": "2")", "i: integer 1 for 2"},
      {R"("value": "-0")", R"("value": "0")", "f: float -0.0 for 0"},
      {R"("type": "integer")", R"("type": "float")", "i: not a float: 1"},
      {".500Z", ".5+01:00",
       "d: datetime 1979-05-27T07:32:00.500Z for 1979-05-27T07:32:00.5+01:00"},
      {R"("type": "datetime")", R"("type": "datetime-local")",
       "d: not a datetime-local: 1979-05-27 07:32:00.5z"},
      {R"("value": "x")", R"("value": "y")", "a[1]: string x for y"},
      {R"(, {"type": "string", "value": "x"}])", "]", "a: 2 elements for 1"},
      {R"("value": "nan")", R"("value": "inf")", "t.n: float nan for inf"},
      {R"("t": {)", R"("u": {)", "u: missing"},
  };
  toml_table* tree = toml_parse(doc, nullptr, 0);
  ASSERT_NE(tree, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string text = same;
    size_t at = text.find(r.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(r.from), r.to);
    json_value expected;
    std::string error;
    ASSERT_TRUE(read_json(text, &expected, &error)) << error;
    comparer cmp;
    EXPECT_EQ(cmp.table(tree, expected, ""), *r.why == '\0');
    EXPECT_EQ(cmp.why, r.why);
  }
  toml_free(tree);
}

TEST(JsonReader, DecodesEscapesSurrogatePairsAndKeepsMembersInOrder) {
  json_value v;
  std::string error;
  ASSERT_TRUE(read_json(
      R"( {"b": [1, -2.5e3, true, null], "a": "x\u00e9\ud83d\ude00\n"} )", &v, &error))
      << error;
  ASSERT_EQ(v.members.size(), 2u);
  EXPECT_EQ(v.members[0].first, "b");
  EXPECT_EQ(v.members[0].second.items[1].text, "-2.5e3");
  EXPECT_TRUE(v.members[0].second.items[2].b);
  EXPECT_EQ(v.members[0].second.items[3].k, json_value::kind::null);
  EXPECT_EQ(v.find("a")->text, "x\xc3\xa9\xf0\x9f\x98\x80\n");
  const char* refused[] = {R"("\ud800")", R"("\udc00x")", "[1,]",
                           "{\"a\" 1}",   "\"a",          "01x"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_json(text, &v, &error));
  }
}

// Every case that parses, valid or not, gives back the text a chunked tree
// keeps byte for byte, at the shipped sizes and at tiny ones.
TEST(TomlTestSuite, AChunkedTreeGivesBackItsTextWhole) {
  if (!suite_present()) GTEST_SKIP() << "toml-test cases not found in " << suite_dir;
  using namespace toml::internal;
  const tree_settings tiny = tiny_tree_settings();
  int parsed = 0;
  for (const suite_run& run : runs) {
    for (const char* group : {"valid", "invalid"}) {
      for (const std::string& name : cases_of(run.list, group)) {
        std::string doc;
        ASSERT_TRUE(read_whole(suite_dir / (name + ".toml"), &doc));
        if (doc.find('\0') != std::string::npos) continue;
        for (const tree_settings* sizes :
             {static_cast<const tree_settings*>(nullptr), &tiny}) {
          toml_table* tree = parse_document(doc.c_str(), nullptr, 0, max_document_size,
                                            tree_mode::chunks, sizes);
          if (!tree) continue;
          parsed++;
          const kept_text* kept = text_of(arena_of_root(tree));
          ASSERT_NE(kept, nullptr) << name;
          std::string back(kept->len, '\0');
          restore_text(*kept, back.data());
          EXPECT_EQ(back, doc) << run.label << " " << name;
          toml_free(tree);
        }
      }
    }
  }
  EXPECT_GT(parsed, 800);
}

namespace {

// A table of a tree by the steps from the root: a key, or a key and the
// index of an element of the array under it.
struct step {
  std::string key;
  int index; // -1 for a subtable
};

const toml_table* follow(const toml_table* t, const std::vector<step>& path) {
  for (const step& s : path)
    t = s.index < 0 ? toml_table_in(t, s.key.c_str())
                    : toml_table_at(toml_array_in(t, s.key.c_str()), s.index);
  return t;
}

// Edit every key/value pair of every table under tab (reached by path) in
// the tree of doc: set each to 42 and remove each, and check that the new
// text reads back with the edit, in strict mode too when the document
// passes it. Counts the edits.
void edit_every_pair(const toml_table* root, const toml_table* tab,
                     std::vector<step>* path, bool strict, int* edits) {
  toml_options strict_opts{};
  strict_opts.strict = 1;
  for (int i = 0; i < toml_table_nkval(tab); i++) {
    const char* key = toml_key_in(tab, i);
    for (bool remove : {false, true}) {
      SCOPED_TRACE(std::string(remove ? "remove " : "set ") + key);
      size_t len = 0;
      toml_error e;
      char* text = remove ? toml_edit_remove(root, tab, key, &len, &e)
                          : toml_edit_set(root, tab, key, "42", &len, &e);
      ASSERT_NE(text, nullptr) << e.message;
      (*edits)++;
      toml_table* back = toml_parse_ex(text, len, strict ? &strict_opts : nullptr, &e);
      ASSERT_NE(back, nullptr) << e.message << "\n" << text;
      // A table made by dotted keys goes with its last pair.
      const toml_table* t = follow(back, *path);
      ASSERT_TRUE(t || remove) << text;
      if (remove)
        EXPECT_FALSE(t && toml_key_exists(t, key)) << text;
      else
        EXPECT_STREQ(toml_raw_in(t, key), "42") << text;
      toml_free(back);
      std::free(text);
    }
  }
  for (int i = 0; i < toml_table_ntab(tab); i++) {
    const char* key = toml_key_in(tab, toml_table_nkval(tab) + toml_table_narr(tab) + i);
    path->push_back({key, -1});
    edit_every_pair(root, toml_table_in(tab, key), path, strict, edits);
    path->pop_back();
  }
  for (int i = 0; i < toml_table_narr(tab); i++) {
    const char* key = toml_key_in(tab, toml_table_nkval(tab) + i);
    const toml_array* arr = toml_array_in(tab, key);
    for (int j = 0; j < toml_array_nelem(arr); j++) {
      const toml_table* sub = toml_table_at(arr, j);
      if (!sub) continue;
      path->push_back({key, j});
      edit_every_pair(root, sub, path, strict, edits);
      path->pop_back();
    }
  }
}

} // namespace

// Every pair of every valid case can be set and removed, and the new text
// reads back with just that change.
TEST(TomlTestSuite, EveryPairCanBeSetAndRemovedInTheText) {
  if (!suite_present()) GTEST_SKIP() << "toml-test cases not found in " << suite_dir;
  int edits = 0;
  for (const char* group : {"valid"}) {
    for (const std::string& name : cases_of(runs[1].list, group)) {
      SCOPED_TRACE(name);
      std::string doc;
      ASSERT_TRUE(read_whole(suite_dir / (name + ".toml"), &doc));
      toml_table* root = toml_parse(doc.c_str(), nullptr, 0);
      if (!root) continue; // the named exceptions
      toml_options strict_opts{};
      strict_opts.strict = 1;
      toml_table* strict_tree =
          toml_parse_ex(doc.data(), doc.size(), &strict_opts, nullptr);
      std::vector<step> path;
      edit_every_pair(root, root, &path, strict_tree != nullptr, &edits);
      toml_free(strict_tree);
      toml_free(root);
    }
  }
  std::printf("edits of the valid cases: %d\n", edits);
  EXPECT_GT(edits, 500);
}
