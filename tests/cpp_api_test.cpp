// The C++ interface of toml_tree.hpp: ownership of the tree, parse failures with
// their messages, lookups by key and index, views, and iteration.
#include "toml_tree.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

static_assert(!std::is_copy_constructible_v<toml_tree::document>);
static_assert(!std::is_copy_assignable_v<toml_tree::document>);
static_assert(std::is_nothrow_move_constructible_v<toml_tree::document>);
static_assert(std::is_nothrow_move_assignable_v<toml_tree::document>);
static_assert(std::is_trivially_copyable_v<toml_tree::table>);
static_assert(std::is_trivially_copyable_v<toml_tree::array>);

// Counting hooks installed through toml_tree::set_memutil, so that the wrapper
// releases through them too. Every block is tracked; the n-th allocation can
// be made to fail.
struct counting_hooks {
  static inline std::set<void*> live;
  static inline long bad_releases = 0;
  static inline long fail_at = 0; // allocation number to fail, 0: none
  static inline long count = 0;

  static void* alloc(std::size_t n) {
    if (fail_at && ++count == fail_at) return nullptr;
    void* p = std::malloc(n);
    if (p) live.insert(p);
    return p;
  }
  static void release(void* p) {
    if (!p) return;
    if (live.erase(p) == 0) {
      bad_releases++;
      return;
    }
    std::free(p);
  }
};

class CppApi : public ::testing::Test {
protected:
  void SetUp() override {
    counting_hooks::live.clear();
    counting_hooks::bad_releases = 0;
    counting_hooks::fail_at = 0;
    counting_hooks::count = 0;
    toml_tree::set_memutil(counting_hooks::alloc, counting_hooks::release);
  }
  void TearDown() override {
    EXPECT_EQ(counting_hooks::bad_releases, 0);
    toml_tree::set_memutil(std::malloc, std::free);
  }
  static std::size_t live_blocks() { return counting_hooks::live.size(); }
  static void fail_next_allocation() {
    counting_hooks::count = 0;
    counting_hooks::fail_at = 1;
  }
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

TEST_F(CppApi, OutOfMemoryInTheParserIsItsMessage) {
  fail_next_allocation();
  toml_tree::parse_result r = toml_tree::parse("a = 1\n");
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error.rfind("ERROR: out of memory (toml.c:", 0), 0u) << r.error;
  EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(CppApi, StringThatCannotBeAllocatedIsAbsent) {
  toml_tree::parse_result r = toml_tree::parse("s = \"text\"\n");
  ASSERT_TRUE(r);
  std::size_t tree = live_blocks();
  fail_next_allocation();
  EXPECT_EQ(r.doc.root().get_string("s"), std::nullopt);
  EXPECT_EQ(live_blocks(), tree);
  counting_hooks::fail_at = 0;
  EXPECT_EQ(r.doc.root().get_string("s"), "text");
  EXPECT_EQ(live_blocks(), tree);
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
