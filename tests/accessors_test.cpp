// The typed accessors: lookup plus conversion, the payload on failure, and
// who owns what comes back.
#include "alloc_hooks.h"
#include "internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using test_support::alloc_recorder;
using toml::internal::ppfree;

namespace {

// Checks the typed accessors of the TOML library, mostly through tables whose rows name a place in
// a parsed document and the ok flag and payload expected there. A fixture parses one shared
// document for the plain lookups; the ownership and length tests parse their own, which lets them
// choose whether a recorder counts the tree's blocks or only those of the accessors. A tree built
// before a recorder starts is freed after that recorder has ended. Strings and timestamps that
// come back belong to the caller, who releases them with ppfree, apart from toml_free.
constexpr const char* kDoc = R"(s = "hello"
lit = 'C:\temp'
esc = "tab\there"
n = 42
neg = -0x1A
f = 3.14
big = 9223372036854775808
yes = true
no = false
ts = 1979-05-27T07:32:00.5Z
date = 1979-05-27
bad = abc
arr = [1, "two", 07:32:00, {t = 1}, [5], true, 2.5, 1979-05-27T07:32:00-07:00]
ints = []
sub = {x = 1}
)";

// A parsed kDoc, released at the end of the test.
class Accessors : public ::testing::Test {
protected:
  // A fatal assertion here keeps the test body from running, so the tests can use root_ and arr_
  // without checking them again.
  void SetUp() override {
    char err[200];
    root_ = toml_parse(kDoc, err, sizeof err);
    ASSERT_NE(root_, nullptr) << err;
    arr_ = toml_array_in(root_, "arr");
    ASSERT_NE(arr_, nullptr);
  }
  void TearDown() override { toml_free(root_); }

  toml_table* root_ = nullptr;
  // Borrowed from the tree under root_, so it is never released by itself and must not be used
  // after TearDown.
  toml_array* arr_ = nullptr;
};

// Where the value comes from: a key of the root or an index of arr.
struct where {
  const char* key; // null: use idx
  int idx;
};

// Names the row in a failure trace, for example "key neg" or "index 3", since all rows share the
// same expectation lines.
std::string label(const where& w) {
  return w.key ? std::string("key ") + w.key : "index " + std::to_string(w.idx);
}

} // namespace

// The payload is compared on refused rows too. For f the text 3.14 stops at the dot and leaves 3,
// and big is 2^63, one above INT64_MAX, so the clamped value stays behind. Callers must therefore
// go by ok and not by the number.
TEST_F(Accessors, IntegerAccessorsGiveTheValueOrOkZero) {
  struct row {
    where at;
    int ok;
    int64_t i; // also checked when ok is 0
  } rows[] = {
      {{"n", 0}, 1, 42},          {{"neg", 0}, 1, -26},
      {{"f", 0}, 0, 3},           // refused after strtoll: its leading part
      {{"big", 0}, 0, INT64_MAX}, // out of range: strtoll's overflow value
      {{"s", 0}, 0, 0},           // a string: refused before strtoll
      {{"missing", 0}, 0, 0},     {{"sub", 0}, 0, 0}, // a subtable is no key/value pair
      {{"ints", 0}, 0, 0},                            // nor is an array
      {{nullptr, 0}, 1, 1},       {{nullptr, 1}, 0, 0},
      {{nullptr, 3}, 0, 0}, // an inline table element
      {{nullptr, 4}, 0, 0}, // an array element
      {{nullptr, 8}, 0, 0}, // the element count
      {{nullptr, -1}, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(label(r.at));
    // A non-null key selects the table accessor and a null one the array accessor, so one loop
    // covers both forms of the lookup.
    toml_value v = r.at.key ? toml_int_in(root_, r.at.key) : toml_int_at(arr_, r.at.idx);
    EXPECT_EQ(v.ok, r.ok);
    EXPECT_EQ(v.u.i, r.i);
  }
}

// Decimal integers convert, so 42 gives 42.0, but the hexadecimal -0x1A that the integer accessor
// reads as -26 is refused here with 0.0.
TEST_F(Accessors, DoubleAccessorsAlsoAcceptIntegerTexts) {
  struct row {
    where at;
    int ok;
    double d;
  } rows[] = {
      {{"f", 0}, 1, 3.14},    {{"n", 0}, 1, 42.0},      {{"neg", 0}, 0, 0.0},
      {{"yes", 0}, 0, 0.0},   {{"missing", 0}, 0, 0.0}, {{nullptr, 6}, 1, 2.5},
      {{nullptr, 0}, 1, 1.0}, {{nullptr, 1}, 0, 0.0},   {{nullptr, 99}, 0, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(label(r.at));
    toml_value v =
        r.at.key ? toml_double_in(root_, r.at.key) : toml_double_at(arr_, r.at.idx);
    EXPECT_EQ(v.ok, r.ok);
    // Compared exactly, without a tolerance: the text 3.14 must convert to the same double as the
    // compiler's literal.
    EXPECT_EQ(v.u.d, r.d);
  }
}

// A number is not taken as a truth value: n and the array element 1 are both refused, with a
// payload of 0.
TEST_F(Accessors, BoolAccessorsAcceptOnlyTrueAndFalse) {
  struct row {
    where at;
    int ok;
    int b;
  } rows[] = {
      {{"yes", 0}, 1, 1},   {{"no", 0}, 1, 0},     {{"sub", 0}, 0, 0},
      {{"n", 0}, 0, 0},     {{"s", 0}, 0, 0},      {{nullptr, 5}, 1, 1},
      {{nullptr, 0}, 0, 0}, {{nullptr, -1}, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(label(r.at));
    toml_value v =
        r.at.key ? toml_bool_in(root_, r.at.key) : toml_bool_at(arr_, r.at.idx);
    EXPECT_EQ(v.ok, r.ok);
    EXPECT_EQ(v.u.b, r.b);
  }
}

// Expected values are decoded text without quotes: the literal string keeps its backslash, while
// \t in the basic string becomes a tab.
TEST_F(Accessors, StringAccessorsGiveDecodedCopiesOrNull) {
  struct row {
    where at;
    const char* s; // null: ok 0 and a null payload expected
  } rows[] = {
      {{"s", 0}, "hello"},     {{"lit", 0}, "C:\\temp"},  {{"esc", 0}, "tab\there"},
      {{"n", 0}, nullptr},     {{"missing", 0}, nullptr}, {{"sub", 0}, nullptr},
      {{nullptr, 1}, "two"},   {{nullptr, 0}, nullptr},   {{nullptr, 3}, nullptr},
      {{nullptr, 8}, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(label(r.at));
    toml_value v =
        r.at.key ? toml_string_in(root_, r.at.key) : toml_string_at(arr_, r.at.idx);
    if (r.s) {
      EXPECT_EQ(v.ok, 1);
      ASSERT_NE(v.u.s, nullptr);
      EXPECT_STREQ(v.u.s, r.s);
    } else {
      EXPECT_EQ(v.ok, 0);
      EXPECT_EQ(v.u.s, nullptr);
    }
    // Each successful call hands over a copy of its own, so it is released inside the loop, once
    // per row.
    ppfree(v.u.s);
  }
}

TEST_F(Accessors, TimestampPointsIntoItsOwnStore) {
  toml_value v = toml_timestamp_in(root_, "ts");
  ASSERT_EQ(v.ok, 1);
  toml_timestamp* ts = v.u.ts;
  ASSERT_NE(ts, nullptr);
  // The part pointers must address the record's own store, not merely hold equal values. That is
  // what lets a single release free the whole timestamp; z needs no & because the store holds it
  // as an array.
  EXPECT_EQ(ts->year, &ts->store.year);
  EXPECT_EQ(ts->month, &ts->store.month);
  EXPECT_EQ(ts->day, &ts->store.day);
  EXPECT_EQ(ts->hour, &ts->store.hour);
  EXPECT_EQ(ts->minute, &ts->store.minute);
  EXPECT_EQ(ts->second, &ts->store.second);
  EXPECT_EQ(ts->millisec, &ts->store.millisec);
  EXPECT_EQ(ts->z, ts->store.z);
  EXPECT_EQ(*ts->year, 1979);
  EXPECT_EQ(*ts->month, 5);
  EXPECT_EQ(*ts->day, 27);
  EXPECT_EQ(*ts->hour, 7);
  EXPECT_EQ(*ts->minute, 32);
  EXPECT_EQ(*ts->second, 0);
  // The fraction is scaled to milliseconds, not read as a plain integer: .5 of a second is 500.
  EXPECT_EQ(*ts->millisec, 500);
  EXPECT_STREQ(ts->z, "Z");
  ppfree(ts);
}

TEST_F(Accessors, TimestampLeavesAbsentPartsNull) {
  toml_value time = toml_timestamp_at(arr_, 2); // 07:32:00
  ASSERT_EQ(time.ok, 1);
  EXPECT_EQ(time.u.ts->year, nullptr);
  EXPECT_EQ(time.u.ts->month, nullptr);
  EXPECT_EQ(time.u.ts->day, nullptr);
  EXPECT_EQ(time.u.ts->hour, &time.u.ts->store.hour);
  EXPECT_EQ(time.u.ts->minute, &time.u.ts->store.minute);
  EXPECT_EQ(time.u.ts->second, &time.u.ts->store.second);
  // A time written without a fraction gives a null pointer, not a pointer to 0, so callers must
  // test each part before they read it.
  EXPECT_EQ(time.u.ts->millisec, nullptr);
  EXPECT_EQ(time.u.ts->z, nullptr);
  ppfree(time.u.ts);

  toml_value date = toml_timestamp_in(root_, "date");
  ASSERT_EQ(date.ok, 1);
  EXPECT_EQ(date.u.ts->year, &date.u.ts->store.year);
  EXPECT_EQ(date.u.ts->hour, nullptr);
  EXPECT_EQ(date.u.ts->millisec, nullptr);
  EXPECT_EQ(date.u.ts->z, nullptr);
  ppfree(date.u.ts);

  toml_value zoned = toml_timestamp_at(arr_, 7);
  ASSERT_EQ(zoned.ok, 1);
  EXPECT_EQ(zoned.u.ts->millisec, nullptr);
  // The offset is kept as its text, sign and colon included.
  EXPECT_STREQ(zoned.u.ts->z, "-07:00");
  ppfree(zoned.u.ts);
}

TEST_F(Accessors, TimestampFailureGivesNullRecord) {
  // The rows fail for different reasons: bad text that the parse let through, a number, a missing
  // key, a subtable, two elements of other kinds and a negative index. Nothing is released because
  // no record is expected.
  for (toml_value v : {toml_timestamp_in(root_, "bad"), toml_timestamp_in(root_, "n"),
                       toml_timestamp_in(root_, "missing"),
                       toml_timestamp_in(root_, "sub"), toml_timestamp_at(arr_, 0),
                       toml_timestamp_at(arr_, 3), toml_timestamp_at(arr_, -1)}) {
    EXPECT_EQ(v.ok, 0);
    EXPECT_EQ(v.u.ts, nullptr);
  }
}

TEST(AccessorOwnership, StringsAndTimestampsOutliveTheTree) {
  // Started before the parse, so the tree's own blocks are recorded as well and the counts after
  // toml_free show exactly what outlives it.
  alloc_recorder rec;
  char err[200];
  toml_table* root = toml_parse(kDoc, err, sizeof err);
  ASSERT_NE(root, nullptr) << err;

  toml_value a = toml_string_in(root, "s");
  toml_value b = toml_string_in(root, "s");
  toml_value ts = toml_timestamp_in(root, "ts");
  ASSERT_TRUE(a.ok && b.ok && ts.ok);
  EXPECT_NE(a.u.s, b.u.s);
  // The raw text is held by the tree, quotes included; a decoded string that shared its address
  // would die with the tree.
  EXPECT_NE(a.u.s, toml_raw_in(root, "s"));

  ppfree(a.u.s); // one copy goes; the other and the tree stay intact
  EXPECT_STREQ(b.u.s, "hello");
  EXPECT_STREQ(toml_raw_in(root, "s"), "\"hello\"");

  toml_free(root);
  EXPECT_EQ(rec.bad_releases(), 0);
  EXPECT_STREQ(b.u.s, "hello");
  EXPECT_EQ(*ts.u.ts->year, 1979);
  EXPECT_STREQ(ts.u.ts->z, "Z");
  // Three blocks were handed out and a was released above, so b and ts remain once the tree is
  // gone.
  EXPECT_EQ(rec.live_blocks(), 2u);

  ppfree(b.u.s);
  ppfree(ts.u.ts); // one release: the record is a single block
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
}

TEST(AccessorOwnership, TimestampIsOneBlockOfTheRecordSize) {
  char err[200];
  toml_table* root = toml_parse("t = 07:32:00.25", err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  {
    // Started after the parse, so the counts below cover the one accessor call alone.
    alloc_recorder rec;
    toml_value v = toml_timestamp_in(root, "t");
    EXPECT_EQ(v.ok, 1);
    EXPECT_EQ(rec.allocations(), 1);
    // With one allocation of exactly this size, the parts and the zone text have no room outside
    // the record.
    EXPECT_EQ(rec.live_bytes(), sizeof(toml_timestamp));
    // The ok check at the top does not stop the test, so a failed call shows up as -1 here instead
    // of reading through a null pointer. On success .25 gives 250.
    EXPECT_EQ(v.ok ? *v.u.ts->millisec : -1, 250);
    ppfree(v.u.ts);
    EXPECT_EQ(rec.live_blocks(), 0u);
  }
  toml_free(root); // built under the standard hooks
}

TEST(AccessorOwnership, ConvertersWithoutResultBlocksAllocateNothing) {
  char err[200];
  toml_table* root = toml_parse("i = 1\nd = 1.5\nb = true\na = [1]", err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  {
    alloc_recorder rec;
    // Every allocation from the first on would fail, so ok 1 shows that the conversions need none,
    // and the zero count below shows that none was even tried.
    rec.fail_nth(1, true);
    EXPECT_EQ(toml_int_in(root, "i").ok, 1);
    EXPECT_EQ(toml_double_in(root, "d").ok, 1);
    EXPECT_EQ(toml_bool_in(root, "b").ok, 1);
    EXPECT_EQ(toml_int_at(toml_array_in(root, "a"), 0).ok, 1);
    EXPECT_EQ(rec.allocations(), 0);
  }
  toml_free(root); // built under the standard hooks
}

// Every allocation of a string or timestamp accessor in turn fails: the
// result is ok 0 with a null pointer and nothing stays allocated.
TEST(AccessorOwnership, AllocationFailureGivesOkZeroAndLeaksNothing) {
  std::string long_text(300, 'x');
  std::string doc = "s = \"" + long_text + "\"\nt = 1979-05-27T07:32:00Z\na = ['" +
                    long_text + "', 07:32:00]\n";
  char err[200];
  toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  toml_array* arr = toml_array_in(root, "a");
  ASSERT_NE(arr, nullptr);

  using call = toml_value (*)(const toml_table*, const toml_array*);
  struct row {
    const char* name;
    // One signature serves all six calls; each lambda ignores the argument it has no use for.
    call fn;
  } rows[] = {
      {"string_in",
       [](const toml_table* t, const toml_array*) { return toml_string_in(t, "s"); }},
      {"string_at",
       [](const toml_table*, const toml_array* a) { return toml_string_at(a, 0); }},
      {"timestamp_in",
       [](const toml_table* t, const toml_array*) { return toml_timestamp_in(t, "t"); }},
      {"timestamp_at",
       [](const toml_table*, const toml_array* a) { return toml_timestamp_at(a, 1); }},
      {"string_len_in",
       [](const toml_table* t, const toml_array*) {
         int len;
         return toml_string_len_in(t, "s", &len);
       }},
      {"string_len_at",
       [](const toml_table*, const toml_array* a) {
         int len;
         return toml_string_len_at(a, 0, &len);
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    long sites = 0;
    // There is no upper bound because the loop ends at the first n that the call does not reach. A
    // call with two allocations fails at n = 1 and n = 2, succeeds at n = 3 and leaves sites at 2.
    for (long n = 1;; n++) {
      SCOPED_TRACE("failing allocation " + std::to_string(n));
      // A fresh recorder for each n restarts the count, so n is always relative to this one call
      // and not to earlier runs.
      alloc_recorder rec;
      rec.fail_nth(n);
      toml_value v = r.fn(root, arr);
      if (rec.failures() == 0) {
        EXPECT_EQ(v.ok, 1);
        ppfree(v.u.s); // s and ts share the slot
        EXPECT_EQ(rec.live_blocks(), 0u);
        break;
      }
      sites++;
      EXPECT_EQ(v.ok, 0);
      EXPECT_EQ(v.u.s, nullptr);
      EXPECT_EQ(v.u.ts, nullptr);
      EXPECT_EQ(rec.live_blocks(), 0u);
      EXPECT_EQ(rec.bad_releases(), 0);
    }
    // Guards against an empty sweep: an accessor that never met the failing hook would succeed at
    // n = 1 and pass without testing anything.
    EXPECT_GE(sites, 1);
  }
  toml_free(root);
}

// ---- Strings with their length --------------------------------------------

namespace {

constexpr const char* kNulDoc = R"(nul = "admin\u0000.evil"
s = "hello"
lit = 'C:\temp'
n = 42
sub = {x = 1}
arr = ["a\u0000", 1, "", [2], "\x00\U0001F600\x00"]
)";

} // namespace

TEST(StringLengthAccessors, GiveTheWholeStringAndItsLength) {
  char err[200];
  toml_table* root = toml_parse(kNulDoc, err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  toml_array* arr = toml_array_in(root, "arr");
  ASSERT_NE(arr, nullptr);
  struct row {
    where at;
    int ok;
    // Rows with embedded NULs give their length explicitly, since construction from a bare literal
    // would stop at the first one: "admin" for the first row instead of 5 + 1 + 5 = 11 bytes. The
    // emoji row is 1 + 4 + 1 = 6 bytes, as U+1F600 takes four in UTF-8.
    std::string s; // all len bytes; empty when ok is 0
  } rows[] = {
      {{"nul", 0}, 1, std::string("admin\0.evil", 11)},
      {{"s", 0}, 1, "hello"},
      {{"lit", 0}, 1, "C:\\temp"},
      {{"n", 0}, 0, ""},
      {{"sub", 0}, 0, ""},
      {{"arr", 0}, 0, ""},
      {{"missing", 0}, 0, ""},
      {{nullptr, 0}, 1, std::string("a\0", 2)},
      {{nullptr, 1}, 0, ""},
      {{nullptr, 2}, 1, ""},
      {{nullptr, 3}, 0, ""},
      {{nullptr, 4}, 1, std::string("\0\xF0\x9F\x98\x80\0", 6)},
      {{nullptr, 5}, 0, ""},
      {{nullptr, -1}, 0, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(label(r.at));
    // Starts at a value that no row expects, so a refusal that leaves the length unwritten is
    // caught by the check for 0.
    int len = 99;
    toml_value v = r.at.key ? toml_string_len_in(root, r.at.key, &len)
                            : toml_string_len_at(arr, r.at.idx, &len);
    EXPECT_EQ(v.ok, r.ok);
    if (!r.ok) {
      EXPECT_EQ(v.u.s, nullptr);
      EXPECT_EQ(len, 0);
      continue;
    }
    // Also holds for the empty string at index 2: length 0 with a non-null pointer is a success,
    // unlike the null of a refusal.
    ASSERT_NE(v.u.s, nullptr);
    EXPECT_EQ(std::string(v.u.s, static_cast<size_t>(len)), r.s);
    // The terminator follows the counted bytes and is not part of len.
    EXPECT_EQ(v.u.s[len], '\0');

    // The same string as the accessor without the length, and no length
    // asked for is fine.
    toml_value plain =
        r.at.key ? toml_string_in(root, r.at.key) : toml_string_at(arr, r.at.idx);
    toml_value unasked = r.at.key ? toml_string_len_in(root, r.at.key, nullptr)
                                  : toml_string_len_at(arr, r.at.idx, nullptr);
    ASSERT_TRUE(plain.ok && unasked.ok);
    // memcmp rather than strcmp, which would stop at an embedded NUL; the extra byte takes in the
    // terminator.
    EXPECT_EQ(std::memcmp(plain.u.s, v.u.s, static_cast<size_t>(len) + 1), 0);
    EXPECT_EQ(std::memcmp(unasked.u.s, v.u.s, static_cast<size_t>(len) + 1), 0);
    ppfree(plain.u.s);
    ppfree(unasked.u.s);
    ppfree(v.u.s);
  }
  toml_free(root);
}

TEST(StringLengthAccessors, NullArgumentsAndExhaustedMemoryGiveOkZero) {
  char err[200];
  toml_table* root = toml_parse(kNulDoc, err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  toml_array* arr = toml_array_in(root, "arr");
  ASSERT_NE(arr, nullptr);
  struct row {
    const char* name;
    toml_value (*fn)(toml_table*, toml_array*, int*);
  } rows[] = {
      {"null table", [](toml_table*, toml_array*,
                        int* len) { return toml_string_len_in(nullptr, "s", len); }},
      {"null key", [](toml_table* t, toml_array*,
                      int* len) { return toml_string_len_in(t, nullptr, len); }},
      {"null array", [](toml_table*, toml_array*,
                        int* len) { return toml_string_len_at(nullptr, 0, len); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    int len = 99;
    toml_value v = r.fn(root, arr, &len);
    EXPECT_EQ(v.ok, 0);
    EXPECT_EQ(v.u.s, nullptr);
    EXPECT_EQ(len, 0);
    // A refusal must also cope with a null length pointer, as there is then nowhere to write the
    // 0.
    EXPECT_EQ(r.fn(root, arr, nullptr).ok, 0);
  }
  {
    alloc_recorder rec;
    // The failure has to persist: if only the first allocation failed, the second accessor below
    // could succeed.
    rec.fail_nth(1, true);
    int len_in = 99, len_at = 99;
    toml_value in = toml_string_len_in(root, "nul", &len_in);
    toml_value at = toml_string_len_at(arr, 0, &len_at);
    EXPECT_TRUE(in.ok == 0 && in.u.s == nullptr && len_in == 0);
    EXPECT_TRUE(at.ok == 0 && at.u.s == nullptr && len_at == 0);
    EXPECT_EQ(rec.live_blocks(), 0u);
  }
  toml_free(root); // built under the standard hooks
}
