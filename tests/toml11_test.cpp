// TOML 1.1 documents, and the 1.0 forms that sit next to them, through the
// whole library: the tree each document gives, and the values its scalars
// convert to.
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using test_support::expect_cases;

namespace {

// The string under key in the parse of doc, decoded; "FAIL" when the parse
// or the decoding fails.
std::string string_in(const char* doc, const char* key) {
  char err[200];
  toml_table* root = toml_parse(doc, err, sizeof err);
  if (!root) return "FAIL";
  toml_value v = toml_string_in(root, key);
  std::string out = v.ok ? v.u.s : "FAIL";
  std::free(v.u.s);
  toml_free(root);
  return out;
}

} // namespace

TEST(Toml11Documents, EachFormGivesItsTree) {
  expect_cases({
      // Bare keys that open like a date are whole keys, in every key place.
      {"2000-01-01_x = 1", "{2000-01-01_x=1}"},
      {"[1979-05-27abc]", "{1979-05-27abc={}}"},
      {"1979-05-27T07x = 1", "{1979-05-27T07x=1}"},
      {"2000-01-01-x = 1", "{2000-01-01-x=1}"},
      {"a.2024-01-01-x = 1", "{a={2024-01-01-x=1}}"},
      {"[[2000-01-01_x]]", "{2000-01-01_x=[t-: __anon__={}]}"},
      {"t = {2000-01-01_x = 1}", "{t=!{2000-01-01_x=1}}"},
      {"1979-05-27 = 1", "{1979-05-27=1}"},
      {"2000-01-01.x = 1", "{2000-01-01={x=1}}"},
      {"d = 1979-05-27T07:32:00Z", "{d=1979-05-27T07:32:00Z}"},
      {"d = 1979-05-27 07:32:00", "{d=1979-05-27 07:32:00}"},
      // Subnormal floats are doubles like any other.
      {"x = 5e-324", "{x=5e-324}"},
      {"y = [1.0, 4.9e-324]", "{y=[vd: d:1.0, d:4.9e-324]}"},
      {"y = [2.2250738585072011e-308]", "{y=[vd: d:2.2250738585072011e-308]}"},
      {"y = [1e309, 1e-400]", "{y=[vu: u:1e309, u:1e-400]}"},
      // A key holding U+0000 is refused.
      {"\"admin\\u0000.evil\" = 1", "line 1: bad key"},
      // Inline tables over several lines, with comments and a trailing comma.
      {"t = {\n a = 1, # c\n b = 2,\n}", "{t=!{a=1, b=2}}"},
      {"t = {,}", "line 1: expect a string"},
      {"t = {a = 1,,}", "line 1: expect a string"},
      {"t = {\n a = 1,\n}\nt = 2", "line 4: key exists"},
      // \e and \xHH in strings and keys (the tree keeps the raw text).
      {"s = \"\\e[0m\\x41\"", "{s=\"\\\\e[0m\\\\x41\"}"},
      {"\"\\x41\" = 1\nB = 2", "{A=1, B=2}"},
      {"\"\\x41\" = 1\nA = 2", "line 2: key exists"},
      {"s = \"\\x4\"", "line 1: expect hex char"},
      // Times without seconds.
      {"t = 07:32", "{t=07:32}"},
      {"t = [07:32, 07:32:00]", "{t=[vt: t:07:32, t:07:32:00]}"},
      {"t = [1979-05-27T07:32Z, 1979-05-27 07:32]",
       "{t=[vT: T:1979-05-27T07:32Z, T:1979-05-27 07:32]}"},
      {"t = 07:3", "line 1: extra chars after value"},
      {"t = 7:32", "line 1: extra chars after value"},
  });
}

TEST(Toml11Documents, ScalarsConvertToTheirValues) {
  char err[200];
  toml_table* root = toml_parse("x = 5e-324\n"
                                "y = [1.0, 4.9e-324]\n"
                                "t = 07:32\n"
                                "dt = 1979-05-27T07:32Z\n"
                                "s = \"\\e[1m\\xE9\\x00!\"\n",
                                err, sizeof err);
  ASSERT_NE(root, nullptr) << err;

  toml_value x = toml_double_in(root, "x");
  ASSERT_TRUE(x.ok);
  EXPECT_EQ(x.u.d, 4.9406564584124654e-324);
  toml_value y = toml_double_at(toml_array_in(root, "y"), 1);
  ASSERT_TRUE(y.ok);
  EXPECT_EQ(std::fpclassify(y.u.d), FP_SUBNORMAL);

  toml_value t = toml_timestamp_in(root, "t");
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.u.ts->year, nullptr);
  ASSERT_NE(t.u.ts->second, nullptr);
  EXPECT_EQ(*t.u.ts->hour, 7);
  EXPECT_EQ(*t.u.ts->minute, 32);
  EXPECT_EQ(*t.u.ts->second, 0);
  std::free(t.u.ts);

  toml_value dt = toml_timestamp_in(root, "dt");
  ASSERT_TRUE(dt.ok);
  ASSERT_NE(dt.u.ts->second, nullptr);
  EXPECT_EQ(*dt.u.ts->second, 0);
  EXPECT_STREQ(dt.u.ts->z, "Z");
  std::free(dt.u.ts);

  // The string holds its NUL; as a C string it ends there.
  char* s = nullptr;
  ASSERT_EQ(toml_rtos(toml_raw_in(root, "s"), &s), 0);
  EXPECT_EQ(std::memcmp(s, "\x1B[1m\xC3\xA9\0!", 8), 0);
  std::free(s);
  toml_free(root);

  EXPECT_EQ(string_in("s = \"\\e\"", "s"), "\x1B");
  EXPECT_EQ(string_in("s = \"\"\"\n\\x7e\\xFF\"\"\"", "s"), "~\xC3\xBF");
  EXPECT_EQ(string_in("s = '\\x41'", "s"), "\\x41");
}
