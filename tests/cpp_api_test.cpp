// The C++ interface of toml_tree.hpp: ownership of the tree, parse failures with
// their messages, lookups by key and index, views, and iteration.
#include "alloc_hooks.h"
#include "toml_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using test_support::alloc_recorder;

namespace {

static_assert(!std::is_copy_constructible_v<toml_tree::document>);
static_assert(!std::is_copy_assignable_v<toml_tree::document>);
static_assert(std::is_nothrow_move_constructible_v<toml_tree::document>);
static_assert(std::is_nothrow_move_assignable_v<toml_tree::document>);
static_assert(std::is_trivially_copyable_v<toml_tree::table>);
static_assert(std::is_trivially_copyable_v<toml_tree::array>);

// The shared recording hooks, installed through toml_tree::set_memutil so
// that the wrapper releases through them too.
class CppApi : public ::testing::Test {
protected:
  void SetUp() override {
    rec_.emplace();
    toml_tree::set_memutil(alloc_recorder::hook_malloc, alloc_recorder::hook_free);
  }
  void TearDown() override {
    EXPECT_EQ(rec_->bad_releases(), 0);
    toml_tree::set_memutil(std::malloc, std::free);
    rec_.reset();
  }
  std::size_t live_blocks() const { return rec_->live_blocks(); }
  void fail_next_allocation() { rec_->fail_nth(1); }
  void stop_failing() { rec_->fail_nth(0); }

private:
  std::optional<alloc_recorder> rec_;
};

const char* const sample = "title = \"demo\"\n"
                           "ratio = 0.25\n"
                           "on = true\n"
                           "when = 1979-05-27T07:32:00.5-07:00\n"
                           "ports = [ 80, 443 ]\n"
                           "[owner]\n"
                           "name = \"Tom\"\n"
                           "[[fruit]]\n"
                           "kind = \"apple\"\n"
                           "[[fruit]]\n"
                           "kind = \"pear\"\n";

} // namespace

TEST_F(CppApi, ValuesOutliveTheDocumentThatGaveThem) {
  std::optional<std::string> title;
  std::optional<std::string> owner;
  std::optional<toml_tree::timestamp> when;
  {
    toml_tree::parse_result r = toml_tree::parse(sample);
    ASSERT_TRUE(r) << r.error;
    EXPECT_GT(live_blocks(), 0u);
    title = r.doc.root().get_string("title");
    owner = r.doc.root().get_table("owner").get_string("name");
    when = r.doc.root().get_timestamp("when");
  }
  EXPECT_EQ(live_blocks(), 0u);
  EXPECT_EQ(title, "demo");
  EXPECT_EQ(owner, "Tom");
  ASSERT_TRUE(when);
  toml_tree::timestamp expected;
  expected.year = 1979;
  expected.month = 5;
  expected.day = 27;
  expected.hour = 7;
  expected.minute = 32;
  expected.second = 0;
  expected.millisec = 500;
  expected.nanosec = 500000000;
  expected.zone = "-07:00";
  EXPECT_EQ(*when, expected);
}

TEST_F(CppApi, MovingADocumentMovesOwnershipAndReleasesOnce) {
  toml_tree::document a = toml_tree::parse("x = 1\n").doc;
  ASSERT_TRUE(a);
  const toml_table* root = a.get();

  toml_tree::document b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), root);
  EXPECT_EQ(b.root().get_int("x"), 1);

  // Assignment releases the tree it held before taking the other.
  toml_tree::document c = toml_tree::parse("y = 2\n").doc;
  std::size_t both = live_blocks();
  c = std::move(b);
  EXPECT_LT(live_blocks(), both);
  EXPECT_EQ(c.root().get_int("x"), 1);
  EXPECT_FALSE(c.root().contains("y"));

  c = toml_tree::document();
  EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(CppApi, ReleasedTreeBelongsToTheCaller) {
  toml_tree::document doc = toml_tree::parse("x = 1\n").doc;
  toml_table* root = doc.release();
  EXPECT_FALSE(doc);
  EXPECT_FALSE(doc.root());
  ASSERT_NE(root, nullptr);
  EXPECT_GT(live_blocks(), 0u);
  toml_free(root);
  EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(CppApi, FailedParseHandsBackTheParsersMessage) {
  struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"a = 1\na = 2\n", "line 2: key exists"},
      {std::string("a = 1\nb = 2\0c = 3\n", 18), "line 2: NUL byte not allowed"},
      {std::string("\0", 1), "line 1: NUL byte not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    toml_tree::parse_result r = toml_tree::parse(c.text);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.doc);
    EXPECT_EQ(r.error, c.message);
  }
  EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(CppApi, TextWithANulByteIsRefusedAsTheStreamReaderRefusesIt) {
  const std::string text("k = \"v\"\n\n[t]\0x = 1\n", 19);
  std::FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  toml_tree::parse_result from_stream = toml_tree::parse_file(fp);
  std::fclose(fp);
  toml_tree::parse_result from_text = toml_tree::parse(text);
  EXPECT_FALSE(from_stream);
  EXPECT_FALSE(from_text);
  EXPECT_EQ(from_text.error, from_stream.error);
  EXPECT_EQ(from_text.error, "line 3: NUL byte not allowed");
}

TEST_F(CppApi, TextNeedNotEndInANul) {
  // The view ends inside a longer buffer; only its bytes are parsed.
  const char buffer[] = "a = 1\nb = [";
  toml_tree::parse_result r = toml_tree::parse(std::string_view(buffer, 6));
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.doc.root().get_int("a"), 1);
  EXPECT_FALSE(r.doc.root().contains("b"));
}

TEST_F(CppApi, ParseFileReadsAPathAndReportsAMissingOne) {
  char path[] = "/tmp/cpp_api_testXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::FILE* fp = fdopen(fd, "w");
  std::fputs("[server]\nhost = \"h\"\n", fp);
  std::fclose(fp);

  toml_tree::parse_result r = toml_tree::parse_file(std::string(path));
  std::remove(path);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.doc.root().get_table("server").get_string("host"), "h");

  toml_tree::parse_result missing = toml_tree::parse_file("/nonexistent/dir/app.toml");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error,
            "cannot open /nonexistent/dir/app.toml: No such file or directory");
}

// A path that parse_file cannot open renders as its message alone, which
// names the path, whatever name render is given; any other failure keeps
// the name it is given.
TEST_F(CppApi, RenderNamesAFileThatCannotBeOpenedOnce) {
  const std::string missing =
      "cannot open /nonexistent/app.toml: No such file or directory\n";
  struct render_case {
    const char* label;
    toml_tree::parse_result result;
    const char* name;
    std::string rendered;
  };
  render_case cases[] = {
      {"a missing file, named by its path",
       toml_tree::parse_file("/nonexistent/app.toml"), "/nonexistent/app.toml", missing},
      {"a missing file, named otherwise", toml_tree::parse_file("/nonexistent/app.toml"),
       "app", missing},
      {"a missing file without a name", toml_tree::parse_file("/nonexistent/app.toml"),
       nullptr, missing},
      {"a directory, which opens but cannot be read", toml_tree::parse_file("/"), "/",
       "/: Is a directory\n"},
      {"a document that does not parse", toml_tree::parse("a = 1\na = 2\n"), "app.toml",
       "app.toml:2:1: key exists: 'a'\na = 2\n^\n"
       "app.toml:1:1: note: first defined here\na = 1\n^\n"},
      {"a document whose text starts alike", toml_tree::parse("cannot open = 1\n"),
       "app.toml",
       "app.toml:1:8: expected '=' after key 'cannot', found 'open' (a key holding "
       "spaces "
       "must be quoted)\ncannot open = 1\n       ^\n"},
  };
  for (const render_case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(c.result);
    EXPECT_EQ(c.result.render(c.name), c.rendered);
  }
}

TEST_F(CppApi, OutOfMemoryInTheParserIsItsMessage) {
  fail_next_allocation();
  toml_tree::parse_result r = toml_tree::parse("a = 1\n");
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error.rfind("out of memory (toml.c:", 0), 0u) << r.error;
  EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(CppApi, StringThatCannotBeAllocatedIsAbsent) {
  toml_tree::parse_result r = toml_tree::parse("s = \"text\"\n");
  ASSERT_TRUE(r);
  std::size_t tree = live_blocks();
  fail_next_allocation();
  EXPECT_EQ(r.doc.root().get_string("s"), std::nullopt);
  EXPECT_EQ(live_blocks(), tree);
  stop_failing();
  EXPECT_EQ(r.doc.root().get_string("s"), "text");
  EXPECT_EQ(live_blocks(), tree);
}

// get_string hands back every decoded byte: an escaped U+0000 neither ends
// the string nor drops what follows it, from any view.
TEST_F(CppApi, StringsComeBackWholeWithTheirNuls) {
  toml_tree::parse_result r = toml_tree::parse("a = \"admin\\u0000.evil\"\n"
                                               "e = [\"x\\x00\", 'lit', \"\\u0000\"]\n"
                                               "[t]\nk = \"\\U00000000z\"\n");
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();
  const std::string admin("admin\0.evil", 11);
  struct row {
    const char* name;
    std::optional<std::string> got;
    std::string want;
  } rows[] = {
      {"table by key", root.get_string("a"), admin},
      {"array by index", root.get_array("e").get_string(0), std::string("x\0", 2)},
      {"element view", root.get_array("e")[2].get_string(), std::string(1, '\0')},
      {"no NUL", root.get_array("e").get_string(1), "lit"},
      {"path", root.at_path("t.k").get_string(), std::string("\0z", 2)},
      {"value view of a path", root.at_path("a").get_string(), admin},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.got);
    EXPECT_EQ(c.got->size(), c.want.size());
    EXPECT_EQ(*c.got, c.want);
  }
}

TEST_F(CppApi, LookupsByKeyGiveTheirSortOrNothing) {
  toml_tree::parse_result r = toml_tree::parse(sample);
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();

  EXPECT_EQ(root.get_string("title"), "demo");
  EXPECT_EQ(root.get_double("ratio"), 0.25);
  EXPECT_EQ(root.get_bool("on"), true);
  EXPECT_EQ(root.raw("ratio"), "0.25");
  EXPECT_EQ(root.raw("title"), "\"demo\"");
  EXPECT_TRUE(root.contains("ports"));
  EXPECT_TRUE(root.contains(std::string("owner")));
  EXPECT_EQ(root.size(), 7);
  EXPECT_FALSE(root.key());

  // Another sort, or no such key: nothing.
  EXPECT_EQ(root.get_int("title"), std::nullopt);
  EXPECT_EQ(root.get_string("ratio"), std::nullopt);
  EXPECT_EQ(root.get_bool("missing"), std::nullopt);
  EXPECT_EQ(root.get_timestamp("title"), std::nullopt);
  EXPECT_EQ(root.raw("ports"), std::nullopt);
  EXPECT_FALSE(root.get_table("title"));
  EXPECT_FALSE(root.get_array("owner"));
  EXPECT_FALSE(root.contains("missing"));
  EXPECT_FALSE(root.contains(static_cast<const char*>(nullptr)));

  toml_tree::table owner = root.get_table("owner");
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner.key(), "owner");
}

TEST_F(CppApi, EmptyViewsAnswerNothingSoLookupsChain) {
  toml_tree::parse_result r = toml_tree::parse("a = 1\n");
  ASSERT_TRUE(r);
  toml_tree::table none = r.doc.root().get_table("no").get_table("such");
  EXPECT_FALSE(none);
  EXPECT_EQ(none.size(), 0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.get_string("x"), std::nullopt);
  EXPECT_EQ(none.get_int("x"), std::nullopt);
  EXPECT_FALSE(none.key());
  EXPECT_EQ(none.begin(), none.end());

  toml_tree::array nothing = none.get_array("x");
  EXPECT_FALSE(nothing);
  EXPECT_EQ(nothing.size(), 0);
  EXPECT_EQ(nothing.element_kind(), 0);
  EXPECT_EQ(nothing.get_int(0), std::nullopt);
  EXPECT_EQ(nothing[0].get_string(), std::nullopt);
  EXPECT_FALSE(nothing.get_table(0));
  EXPECT_EQ(nothing.begin(), nothing.end());

  toml_tree::document empty;
  EXPECT_FALSE(empty.root());
  EXPECT_EQ(empty.root().get_int("a"), std::nullopt);
}

TEST_F(CppApi, LookupsByIndexStopAtTheEnds) {
  toml_tree::parse_result r = toml_tree::parse("p = [ 80, 443 ]\n");
  ASSERT_TRUE(r);
  toml_tree::array p = r.doc.root().get_array("p");
  ASSERT_TRUE(p);
  EXPECT_EQ(p.size(), 2);
  EXPECT_EQ(p.element_kind(), 'v');
  EXPECT_EQ(p.element_type(), 'i');
  EXPECT_EQ(p.key(), "p");
  EXPECT_EQ(p.get_int(0), 80);
  EXPECT_EQ(p[1].get_int(), 443);
  EXPECT_EQ(p.get_double(1), 443.0);
  EXPECT_EQ(p.raw(1), "443");
  EXPECT_EQ(p.get_int(2), std::nullopt);
  EXPECT_EQ(p.get_int(-1), std::nullopt);
  EXPECT_EQ(p[2].raw(), std::nullopt);
  EXPECT_EQ(p.get_string(0), std::nullopt);
}

TEST_F(CppApi, TableIteratesItsKeysInEnumerationOrder) {
  // Subtable, array and scalar in the document; pairs come first.
  toml_tree::parse_result r =
      toml_tree::parse("[t.sub]\n[t]\narr = [ 1 ]\nval = 2\n\"q k\" = 3\n");
  ASSERT_TRUE(r) << r.error;
  std::vector<std::string> keys;
  for (std::string_view key : r.doc.root().get_table("t"))
    keys.emplace_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"val", "q k", "arr", "sub"}));

  std::vector<std::string> root_keys(r.doc.root().begin(), r.doc.root().end());
  EXPECT_EQ(root_keys, std::vector<std::string>{"t"});
}

TEST_F(CppApi, ArrayIteratesItsElementsOfEverySort) {
  toml_tree::parse_result r = toml_tree::parse(sample);
  ASSERT_TRUE(r) << r.error;
  std::vector<std::int64_t> ports;
  for (toml_tree::element e : r.doc.root().get_array("ports"))
    ports.push_back(e.get_int().value_or(-1));
  EXPECT_EQ(ports, (std::vector<std::int64_t>{80, 443}));

  toml_tree::array fruit = r.doc.root().get_array("fruit");
  EXPECT_EQ(fruit.element_kind(), 't');
  std::vector<std::string> kinds;
  for (toml_tree::element e : fruit) {
    toml_tree::table t = e.get_table();
    EXPECT_EQ(t.key(), "__anon__");
    kinds.push_back(t.get_string("kind").value_or("?"));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"apple", "pear"}));

  toml_tree::parse_result nested = toml_tree::parse("m = [ [ 1, 2 ], [ \"x\" ] ]\n");
  ASSERT_TRUE(nested) << nested.error;
  std::vector<int> sizes;
  for (toml_tree::element e : nested.doc.root().get_array("m")) {
    toml_tree::array inner = e.get_array();
    EXPECT_FALSE(inner.key());
    sizes.push_back(inner.size());
  }
  EXPECT_EQ(sizes, (std::vector<int>{2, 1}));
  EXPECT_EQ(nested.doc.root().get_array("m")[1].get_array().get_string(0), "x");
}

TEST_F(CppApi, TimestampsCarryOnlyThePartsTheTextHas) {
  toml_tree::parse_result r = toml_tree::parse("d = 1979-05-27\nt = [ 07:32:00 ]\n");
  ASSERT_TRUE(r) << r.error;
  std::optional<toml_tree::timestamp> d = r.doc.root().get_timestamp("d");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->has_date());
  EXPECT_FALSE(d->has_time());
  EXPECT_EQ(d->year, 1979);
  EXPECT_EQ(d->day, 27);
  EXPECT_FALSE(d->millisec);
  EXPECT_FALSE(d->zone);

  std::optional<toml_tree::timestamp> t = r.doc.root().get_array("t")[0].get_timestamp();
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->has_date());
  EXPECT_EQ(t->hour, 7);
  EXPECT_EQ(t->minute, 32);
  EXPECT_EQ(t->second, 0);
  EXPECT_FALSE(t->zone);
}

TEST_F(CppApi, VersionOfHeaderAndLibraryAgree) {
  EXPECT_STREQ(toml_version(), TOML_VERSION);
  EXPECT_EQ(std::string(TOML_VERSION), std::to_string(TOML_VERSION_MAJOR) + "." +
                                           std::to_string(TOML_VERSION_MINOR) + "." +
                                           std::to_string(TOML_VERSION_PATCH));
}

// ---- Kinds, lines, entries, string_view keys and paths ---------------------

namespace {

using toml_tree::kind;

const char* const kLined = "title = \"demo\"\n"           // 1
                           "ports = [\n"                  // 2
                           "  80,\n"                      // 3
                           "  443 ]\n"                    // 4
                           "owner = { name = \"Tom\" }\n" // 5
                           "[server.tls]\n"               // 6
                           "cert = \"c.pem\"\n"           // 7
                           "[server]\n"                   // 8
                           "port = 8080\n"                // 9
                           "[[fruit]]\n"                  // 10
                           "kind = \"apple\"\n";          // 11

struct entry_row {
  std::string key;
  kind type;
  int line;
};

bool operator==(const entry_row& a, const entry_row& b) {
  return a.key == b.key && a.type == b.type && a.line == b.line;
}

std::ostream& operator<<(std::ostream& os, const entry_row& r) {
  return os << "{" << r.key << ", " << toml_tree::kind_name(r.type) << ", " << r.line
            << "}";
}

// The entries of t as iteration gives them, each checked against its view.
std::vector<entry_row> entries_of(toml_tree::table t) {
  std::vector<entry_row> rows;
  for (const toml_tree::entry& e : t.entries()) {
    EXPECT_EQ(e.view.type(), e.type) << e.key;
    EXPECT_EQ(e.view.line(), e.line) << e.key;
    EXPECT_EQ(t.get(e.key).type(), e.type) << e.key;
    EXPECT_EQ(t.get(e.key).line(), e.line) << e.key;
    rows.push_back({std::string(e.key), e.type, e.line});
  }
  return rows;
}

} // namespace

TEST_F(CppApi, EntriesComeInKeyOrderWithKindAndLine) {
  toml_tree::parse_result r = toml_tree::parse(kLined);
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();
  struct {
    const char* name;
    toml_tree::table table;
    std::vector<entry_row> rows;
  } cases[] = {
      {"root: pairs, then arrays, then subtables; [server] first named on line 6",
       root,
       {{"title", kind::string, 1},
        {"ports", kind::array, 2},
        {"fruit", kind::array, 10},
        {"owner", kind::table, 5},
        {"server", kind::table, 6}}},
      {"a header table",
       root.get_table("server"),
       {{"port", kind::integer, 9}, {"tls", kind::table, 6}}},
      {"an inline table", root.get_table("owner"), {{"name", kind::string, 5}}},
      {"an element of an array of tables",
       root.get_array("fruit").get_table(0),
       {{"kind", kind::string, 11}}},
      {"an empty view", root.get_table("missing"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entries_of(c.table), c.rows);
    std::vector<std::string> keys(c.table.begin(), c.table.end());
    ASSERT_EQ(keys.size(), c.rows.size());
    for (std::size_t i = 0; i < keys.size(); i++)
      EXPECT_EQ(keys[i], c.rows[i].key);
  }

  // The views reach what they stand for.
  auto it = root.entries().begin();
  EXPECT_EQ((*it).view.get_string(), "demo");
  EXPECT_EQ((*it).view.raw(), "\"demo\"");
  ++it;
  EXPECT_EQ((*it).view.get_array().get_int(1), 443);
  it++;
  EXPECT_EQ((*it).view.get_array().size(), 1);
  ++it;
  EXPECT_EQ((*it).view.get_table().get_string("name"), "Tom");
  EXPECT_EQ((*it).view.get_int(), std::nullopt);
  ++it;
  ++it;
  EXPECT_EQ(it, root.entries().end());
}

TEST_F(CppApi, TypeTellsEveryKindAndAMissingEntry) {
  toml_tree::parse_result r =
      toml_tree::parse("s = \"x\"\n"
                       "ml = '''y'''\n"
                       "i = 0x1F\n"
                       "f = 1e3\n"
                       "inf = -inf\n"
                       "b = true\n"
                       "odt = 1979-05-27T07:32:00Z\n"
                       "ldt = 1979-05-27 07:32:00.25\n"
                       "ld = 1979-05-27\n"
                       "lt = 07:32:00\n"
                       "big = 99999999999999999999\n"
                       "bad = 1__2\n"
                       "a = [ 1 ]\n"
                       "t = { }\n"
                       "mixed = [ \"s\", 2.5, 1979-05-27, [ ], { } ]\n",
                       toml_tree::lenient_options());
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();
  struct {
    const char* key;
    kind type;
    const char* name;
  } cases[] = {
      {"s", kind::string, "string"},
      {"ml", kind::string, "string"},
      {"i", kind::integer, "integer"},
      {"f", kind::floating, "float"},
      {"inf", kind::floating, "float"},
      {"b", kind::boolean, "boolean"},
      {"odt", kind::offset_datetime, "offset date-time"},
      {"ldt", kind::local_datetime, "local date-time"},
      {"ld", kind::local_date, "local date"},
      {"lt", kind::local_time, "local time"},
      {"big", kind::undecodable, "undecodable"},
      {"bad", kind::undecodable, "undecodable"},
      {"a", kind::array, "array"},
      {"t", kind::table, "table"},
      {"missing", kind::absent, "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(root.get(c.key).type(), c.type);
    EXPECT_EQ(root.at_path(c.key).type(), c.type);
    EXPECT_EQ(static_cast<bool>(root.get(c.key)), c.type != kind::absent);
    EXPECT_STREQ(toml_tree::kind_name(c.type), c.name);
  }
  // The mistyped and the undecodable read as nothing; the missing is absent.
  EXPECT_EQ(root.get("s").get_int(), std::nullopt);
  EXPECT_EQ(root.get("big").get_int(), std::nullopt);
  EXPECT_EQ(root.get("bad").get_double(), std::nullopt);
  EXPECT_EQ(root.get("bad").raw(), "1__2");

  toml_tree::array mixed = root.get_array("mixed");
  std::vector<kind> kinds;
  for (toml_tree::element e : mixed) {
    EXPECT_EQ(e.get().type(), e.type());
    kinds.push_back(e.type());
  }
  EXPECT_EQ(kinds, (std::vector<kind>{kind::string, kind::floating, kind::local_date,
                                      kind::array, kind::table}));
  EXPECT_EQ(mixed[5].type(), kind::absent);
  EXPECT_EQ(mixed[-1].type(), kind::absent);
  EXPECT_EQ(mixed[5].get().type(), kind::absent);

  // Views of containers, and empty views.
  EXPECT_EQ(root.type(), kind::table);
  EXPECT_EQ(mixed.type(), kind::array);
  EXPECT_EQ(mixed.get_table(4).type(), kind::table);
  EXPECT_EQ(toml_tree::table().type(), kind::absent);
  EXPECT_EQ(toml_tree::array().type(), kind::absent);
  EXPECT_EQ(toml_tree::array()[0].type(), kind::absent);
  EXPECT_EQ(toml_tree::value().type(), kind::absent);
}

TEST_F(CppApi, LineOfEveryView) {
  toml_tree::parse_result r = toml_tree::parse(kLined);
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();
  toml_tree::array ports = root.get_array("ports");
  struct {
    const char* name;
    int line;
    int expected;
  } cases[] = {
      {"root", root.line(), 0},
      {"implicit table, first named by [server.tls]", root.get_table("server").line(), 6},
      {"its header table", root.get_table("server").get_table("tls").line(), 6},
      {"inline table", root.get_table("owner").line(), 5},
      {"array", ports.line(), 2},
      {"element on a later line", ports[1].line(), 4},
      {"element as a value", ports[0].get().line(), 3},
      {"element out of range", ports[2].line(), 0},
      {"array of tables", root.get_array("fruit").line(), 10},
      {"its element", root.get_array("fruit")[0].line(), 10},
      {"pair", root.get("title").line(), 1},
      {"pair by path", root.at_path("server.port").line(), 9},
      {"missing", root.get("nothing").line(), 0},
      {"empty table view", toml_tree::table().line(), 0},
      {"empty array view", toml_tree::array().line(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.line, c.expected);
  }
}

TEST_F(CppApi, KeysMayBeStringViewsThatDoNotEndInANul) {
  const std::string long_key(100, 'k'); // longer than the stack copy
  toml_tree::parse_result r = toml_tree::parse("port = 8080\n\"\" = \"empty\"\n" +
                                               long_key + " = 1\n[t]\nx = 2\n");
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();

  // A key that fills a block of its own exactly: any read past it is caught
  // by the address sanitizer.
  std::unique_ptr<char[]> exact(new char[4]);
  std::memcpy(exact.get(), "port", 4);
  const std::string text_with_nul("port\0x", 6);
  const std::string longer_key = long_key + "k";
  struct {
    const char* name;
    std::string_view key;
    std::optional<std::int64_t> port;
  } cases[] = {
      {"prefix of a longer text", std::string_view("portable", 4), 8080},
      {"exactly its bytes", std::string_view(exact.get(), 4), 8080},
      {"longer than the stack copy", long_key, 1},
      {"longer by one byte", longer_key, std::nullopt},
      {"a NUL byte finds nothing", text_with_nul, std::nullopt},
      {"a NUL byte at the end finds nothing", std::string_view("port\0", 5),
       std::nullopt},
      {"another key", std::string_view("portX", 5), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(root.get_int(c.key), c.port);
    EXPECT_EQ(root.contains(c.key), c.port.has_value());
    EXPECT_EQ(root.get(c.key).get_int(), c.port);
    EXPECT_EQ(root.raw(c.key).has_value(), c.port.has_value());
  }
  EXPECT_EQ(root.get_string(std::string_view()), "empty");
  EXPECT_EQ(root.get_table(std::string_view("tx", 1)).get_int(std::string_view("x")), 2);
  EXPECT_FALSE(root.get_array(std::string_view("tx", 1)));
  // A std::string holding a NUL finds nothing either.
  EXPECT_FALSE(root.contains(text_with_nul));
  EXPECT_EQ(root.get_int(std::string("port")), 8080);
}

namespace {

const char* const kPaths = "title = \"demo\"\n"
                           "matrix = [ [ 1, 2, 3 ], [ 4, 5, 6 ] ]\n"
                           "points = [ { x = 1 }, { x = 2, y = [ 7, 8 ] } ]\n"
                           "[server]\n"
                           "port = 8080\n"
                           "\"dotted.key\" = \"quoted\"\n"
                           "\"tab\\tkey\" = 3\n"
                           "\"\\u00e9\" = \"e-acute\"\n"
                           "[server.tls]\n"
                           "cert = \"c.pem\"\n"
                           "[server.\"a.b\".c]\n"
                           "d = 4\n"
                           "[[users]]\n"
                           "name = \"ann\"\n"
                           "[[users]]\n"
                           "name = \"bob\"\n";

} // namespace

TEST_F(CppApi, PathsInTheSyntaxOfDottedKeys) {
  toml_tree::parse_result r = toml_tree::parse(kPaths);
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();
  struct {
    std::string path;
    kind type;
    const char* raw; // for a scalar
  } cases[] = {
      {"title", kind::string, "\"demo\""},
      {"server.port", kind::integer, "8080"},
      {" server . port ", kind::integer, "8080"},
      {"server\t.\tport", kind::integer, "8080"},
      {"server.tls.cert", kind::string, "\"c.pem\""},
      {"server.\"dotted.key\"", kind::string, "\"quoted\""},
      {"server.'dotted.key'", kind::string, "\"quoted\""},
      {"\"server\".port", kind::integer, "8080"},
      {"server.\"tab\\tkey\"", kind::integer, "3"},
      {"server.\"\\u00e9\"", kind::string, "\"e-acute\""},
      {"server.\"\xc3\xa9\"", kind::string, "\"e-acute\""},
      {"server.\"a.b\".c.d", kind::integer, "4"},
      {"'server' . \"a.b\" . 'c' . d", kind::integer, "4"},
      {"users[0].name", kind::string, "\"ann\""},
      {"users[1].name", kind::string, "\"bob\""},
      {"users[1] . name", kind::string, "\"bob\""},
      {"matrix[1][2]", kind::integer, "6"},
      {"matrix[0][0]", kind::integer, "1"},
      {"points[1].y[0]", kind::integer, "7"},
      {"matrix[1]", kind::array, nullptr},
      {"users", kind::array, nullptr},
      {"users[1]", kind::table, nullptr},
      {"server", kind::table, nullptr},
      {"server.\"a.b\"", kind::table, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    toml_tree::value v = root.at_path(c.path);
    EXPECT_EQ(v.type(), c.type);
    EXPECT_GT(v.line(), 0);
    if (c.raw)
      EXPECT_EQ(v.raw(), c.raw);
    else
      EXPECT_EQ(v.raw(), std::nullopt);
  }
  EXPECT_EQ(root.at_path("users[1].name").get_string(), "bob");
  EXPECT_EQ(root.at_path("users[1].name").line(), 16);
  EXPECT_EQ(root.at_path("matrix[1]").get_array().size(), 3);
  EXPECT_EQ(root.at_path("server.tls").get_table().get_string("cert"), "c.pem");
  EXPECT_EQ(root.get_table("server").at_path("tls.cert").get_string(), "c.pem");
  EXPECT_EQ(live_blocks() > 0, true); // the tree, and no decoded key left over
}

TEST_F(CppApi, MalformedPathOrOneThatLeadsNowhereFindsNothing) {
  toml_tree::parse_result r = toml_tree::parse(kPaths);
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();
  std::size_t tree = live_blocks();
  const std::string cases[] = {
      // Malformed.
      "",
      "  ",
      ".",
      ".server",
      "server.",
      "server..port",
      "server port",
      "server.po rt",
      "ser$ver",
      "server.\xc3\xa9",         // bare keys are ASCII
      "server.\"port",           // unterminated
      "server.'port",            //
      "server.\"dotted.key\"x",  // text after a quoted key
      "server.\"\\q\"",          // unknown escape
      "server.\"\\u00\"",        // short \u
      "server.\"\"\"port\"\"\"", // multi-line forms are not keys
      "server.\"a\\nb\"",        // a key may not hold a line break
      "server.\"port\\u0000x\"", // nor U+0000, which would pose as "port"
      "server.\"port\\x00\"",    //
      "server.\"port\\U00000000\"",
      "server.\"a\nb\"", //
      std::string("server\0.port", 12),
      std::string("server.port\0", 12),
      "users[",
      "users[]",
      "users[x]",
      "users[-1]",
      "users[+1]",
      "users[ 0 ]",
      "users[0",
      "users[0]]",
      "users [0]",
      "users[0]name",
      "users[0].",
      "[0]",
      "users[99999999999]",
      // Well formed, but nothing there.
      "missing",
      "server.missing",
      "server.port.x",
      "title.x",
      "server.port[0]",
      "users[2].name",
      "matrix[1][3]",
      "matrix[1][2][0]",
      "users.name",
      "SERVER.port",
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE("\"" + path + "\"");
    toml_tree::value v = root.at_path(path);
    EXPECT_FALSE(v);
    EXPECT_EQ(v.type(), kind::absent);
    EXPECT_EQ(v.line(), 0);
    EXPECT_EQ(v.raw(), std::nullopt);
    EXPECT_EQ(live_blocks(), tree);
  }
  EXPECT_FALSE(toml_tree::table().at_path("title"));
}

TEST_F(CppApi, QuotedPathSegmentThatCannotBeDecodedForWantOfMemoryFindsNothing) {
  toml_tree::parse_result r = toml_tree::parse(kPaths);
  ASSERT_TRUE(r) << r.error;
  toml_tree::table root = r.doc.root();
  std::size_t tree = live_blocks();
  fail_next_allocation();
  EXPECT_FALSE(root.at_path("server.\"dotted.key\""));
  EXPECT_EQ(live_blocks(), tree);
  stop_failing();
  EXPECT_EQ(root.at_path("server.\"dotted.key\"").get_string(), "quoted");
  EXPECT_EQ(live_blocks(), tree);
}

// get<T> for the common types, strings as views of the text where they
// need no decoding, and timestamps in std::chrono terms.
TEST(CppGetters, GetOfTViewsAndChrono) {
  toml_tree::parse_result r =
      toml_tree::parse("lit = 'C:\\temp'\n"
                       "plain = \"abc\"\n"
                       "esc = \"a\\tb\"\n"
                       "ml = '''x'''\n"
                       "n = 300\n"
                       "neg = -1\n"
                       "f = 2.5\n"
                       "b = true\n"
                       "odt = 1970-01-02T01:00:00.123456789+01:00\n"
                       "ld = 2000-03-01\n"
                       "lt = 07:32:01.5\n");
  ASSERT_TRUE(r) << r.error;
  toml_tree::table t = r.doc.root();
  EXPECT_EQ(t.get<std::string_view>("lit"), "C:\\temp");
  EXPECT_EQ(t.get_string_view("plain"), "abc");
  EXPECT_EQ(t.get_string_view("esc"), std::nullopt);
  EXPECT_EQ(t.get<std::string>("esc"), "a\tb");
  EXPECT_EQ(t.get_string_view("ml"), std::nullopt);
  EXPECT_EQ(t.get_string_view("n"), std::nullopt);
  EXPECT_EQ(t.get<int>("n"), 300);
  EXPECT_EQ(t.get<std::int8_t>("n"), std::nullopt);
  EXPECT_EQ(t.get<unsigned>("neg"), std::nullopt);
  EXPECT_EQ(t.get<long long>("neg"), -1);
  EXPECT_EQ(t.get<double>("f"), 2.5);
  EXPECT_EQ(t.get<float>("n"), 300.0f);
  EXPECT_EQ(t.get<bool>("b"), true);
  EXPECT_EQ(t.get<bool>("n"), std::nullopt);

  using namespace std::chrono;
  toml_tree::timestamp odt = *t.get<toml_tree::timestamp>("odt");
  EXPECT_EQ(odt.nanosec, 123456789);
  EXPECT_EQ(odt.offset(), minutes(60));
  ASSERT_TRUE(odt.time_point());
  EXPECT_EQ(duration_cast<nanoseconds>(odt.time_point()->time_since_epoch()),
            hours(24) + nanoseconds(123456789));
  toml_tree::timestamp ld = *t.get_timestamp("ld");
  EXPECT_EQ(ld.days()->count(), 11017);
  EXPECT_EQ(ld.time_of_day(), std::nullopt);
  EXPECT_EQ(ld.time_point(), std::nullopt);
  toml_tree::timestamp lt = *t.get_timestamp("lt");
  EXPECT_EQ(lt.time_of_day(), hours(7) + minutes(32) + seconds(1) + milliseconds(500));
  EXPECT_EQ(lt.days(), std::nullopt);
  // Days across the leap rules of the calendar.
  struct day_row {
    int y, m, d;
    long long days;
  };
  const day_row rows[] = {{1970, 1, 1, 0},       {1969, 12, 31, -1},
                          {2000, 2, 29, 11016},  {1900, 3, 1, -25508},
                          {2024, 12, 31, 20088}, {1, 1, 1, -719162}};
  for (const day_row& d : rows) {
    toml_tree::timestamp ts;
    ts.year = d.y;
    ts.month = d.m;
    ts.day = d.d;
    EXPECT_EQ(ts.days()->count(), d.days) << d.y << "-" << d.m << "-" << d.d;
  }
}
