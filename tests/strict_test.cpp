// The checks of strict mode: which scalar texts, comments and byte runs TOML
// 1.0 and 1.1 allow, and for each refusal its offset and message.
//
// In the tables of refusals the caret string stands right below the text,
// so its '^' marks the offset expected: the first offending byte, or one
// past the end when the text ends too early.
#include "strict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

using namespace std::string_view_literals;
using toml::internal::strict_check_comment;
using toml::internal::strict_check_scalar;
using toml::internal::strict_check_utf8;
using toml::internal::strict_fault;
using toml::internal::toml_version;

namespace {

// Short names for the two versions, used by the loops and tables below. Code that runs a check
// under both goes through v10 first.
constexpr toml_version v10 = toml_version::v1_0;
constexpr toml_version v11 = toml_version::v1_1;

// Turns a caret string into a byte offset by counting what stands before its '^': "    ^" gives 4.
// This works only while each byte of the text takes one column in the source, so texts that need
// escapes for control bytes or raw UTF-8 use byte_row and a written number instead. A string
// without a caret gives -1, which is no position in a text.
int32_t caret_offset(const char* caret) {
  const char* p = std::strchr(caret, '^');
  return p ? static_cast<int32_t>(p - caret) : -1;
}

// Labels a version for the failure traces. Whatever is not v10 is labelled 1.1, so a third version
// would need its own branch here.
std::string version_name(toml_version v) {
  return v == v10 ? "TOML 1.0" : "TOML 1.1";
}

// Which versions refuse a text; the others accept it.
enum class refused_in { both, v1_0_only };

// One row of a refusal table. A single caret and message serve each version that refuses the text,
// so a text that fails differently under 1.0 and 1.1 cannot be a row here and gets a test of its
// own.
struct refusal {
  refused_in where;
  // A plain C string, so it ends at its first NUL; a text with a NUL inside has to go into a
  // byte_row.
  const char* text;
  // Kept in the same kind of literal as the text, plain or raw, so that both start in the same
  // source column and the '^' lines up.
  const char* caret;
  const char* message;
};

// Runs each row under both versions. Where a version refuses the text, the result must be -1 with
// the row's offset and message; where it does not, the result must be 0.
void expect_refusals(const refusal* rows, size_t n) {
  for (size_t k = 0; k < n; k++) {
    const refusal& r = rows[k];
    for (toml_version v : {v10, v11}) {
      // The assertions below have the same source position for each row, so the trace is what
      // tells which version and text failed.
      SCOPED_TRACE(version_name(v) + ": " + r.text);
      // The start values match no row. If the check returned -1 without filling in the fault, the
      // offset would still be -7 and the comparison with the caret would fail.
      strict_fault f{-7, "untouched"};
      // A row marked both is refused whatever v is; one marked v1_0_only is refused only when v is
      // v10, and under v11 the same text has to pass.
      bool refuses = r.where == refused_in::both || v == v10;
      if (!refuses) {
        EXPECT_EQ(strict_check_scalar(r.text, v, &f), 0);
        continue;
      }
      // A fatal assertion, since offset and message mean something only after a refusal. It
      // returns from this helper alone: the remaining rows are skipped, but the calling test goes
      // on.
      ASSERT_EQ(strict_check_scalar(r.text, v, &f), -1);
      EXPECT_EQ(f.offset, caret_offset(r.caret));
      EXPECT_STREQ(f.message, r.message);
    }
  }
}

void expect_accepted(const char* const* texts, size_t n) {
  for (size_t k = 0; k < n; k++) {
    for (toml_version v : {v10, v11}) {
      SCOPED_TRACE(version_name(v) + ": " + texts[k]);
      strict_fault f{-7, "untouched"};
      EXPECT_EQ(strict_check_scalar(texts[k], v, &f), 0);
      EXPECT_EQ(f.offset, -7); // nothing written on success
    }
  }
}

// These let the first column of the tables be written without the enum's name.
constexpr refused_in both = refused_in::both;
constexpr refused_in v10_only = refused_in::v1_0_only;

} // namespace

// ---- Integers -------------------------------------------------------------

TEST(StrictIntegers, EveryFormTomlAllowsPasses) {
  // "+0" and "-0" pass because a lone zero is no leading zero, even after a sign. Underscores
  // stand singly between two digits, and hexadecimal digits may be of either case while the prefix
  // letter is lower case.
  const char* const texts[] = {"0", "+0", "-0", "42", "+17", "-17", "1_000", "5_349_221",
                               "1_2_3_4_5", "0xDEADBEEF", "0xdeadbeef", "0xdead_BEEF",
                               "0x00FF", "0x0", "0o01234567", "0o755", "0o7_5_5",
                               "0b11010110", "0b0", "0b1_0",
                               // leading zeros after a prefix are digits like any other
                               "0x0000000000000000000000000001"};
  expect_accepted(texts, std::size(texts));
}

// The limits are those of a signed 64-bit integer, -2^63 to 2^63 - 1. A refusal for range is
// marked at offset 0, sign included, because no single byte is at fault. Prefixed numbers obey the
// same upper limit: 0xFFFFFFFFFFFFFFFF is refused, not taken as the bit pattern of -1.
TEST(StrictIntegers, TheSigned64BitRangeHoldsAndOneBeyondIsRefused) {
  // The upper limit is written in decimal, hexadecimal, octal and binary. The lower one, whose
  // magnitude is one greater, appears in decimal only, since a prefixed number takes no sign. The
  // last text shows that underscores do not count as digits towards the limit.
  const char* const texts[] = {
      "9223372036854775807",
      "+9223372036854775807",
      "-9223372036854775808",
      "0x7FFFFFFFFFFFFFFF",
      "0o777777777777777777777",
      "0b111111111111111111111111111111111111111111111111111111111111111",
      "9_223_372_036_854_775_807"};
  expect_accepted(texts, std::size(texts));
  // clang-format off
  const refusal rows[] = {
      {both, "9223372036854775808",
             "^", "integer out of range"},
      {both, "+9223372036854775808",
             "^", "integer out of range"},
      {both, "-9223372036854775809",
             "^", "integer out of range"},
      {both, "0x8000000000000000",
             "^", "integer out of range"},
      {both, "0xFFFFFFFFFFFFFFFF",
             "^", "integer out of range"},
      {both, "0o1000000000000000000000",
             "^", "integer out of range"},
      {both, "0b1000000000000000000000000000000000000000000000000000000000000000",
             "^", "integer out of range"},
      {both, "123456789012345678901234567890",
             "^", "integer out of range"},
  };
  // clang-format on
  expect_refusals(rows, std::size(rows));
}

// Several rows fix which fault wins when a text has two. "-0XFF" is refused for its sign at 0, not
// for the X at 2, and "0_1" for its leading zero, not its underscore. Of a doubled underscore the
// first is marked, as in "1__000" at 1. In "1-2-3" the '-' after a digit makes the text a date, so
// the message is about dates.
TEST(StrictIntegers, EachMalformedIntegerIsRefusedAtItsFirstOffendingByte) {
  // clang-format off
  const refusal rows[] = {
      {both, "007",
             "^", "leading zero in integer"},
      {both, "-01",
             " ^", "leading zero in integer"},
      {both, "0_1",
             "^", "leading zero in integer"},
      {both, "_1",
             "^", "underscore not between digits"},
      {both, "1__000",
             " ^", "underscore not between digits"},
      {both, "1_",
             " ^", "underscore not between digits"},
      {both, "+_1",
             " ^", "underscore not between digits"},
      {both, "0XFF",
             " ^", "radix prefix not lower case"},
      {both, "0O17",
             " ^", "radix prefix not lower case"},
      {both, "0B1",
             " ^", "radix prefix not lower case"},
      {both, "+0x1F",
             "^", "sign before radix prefix"},
      {both, "-0o7",
             "^", "sign before radix prefix"},
      {both, "-0XFF",
             "^", "sign before radix prefix"},
      {both, "0x",
             "  ^", "no digits after radix prefix"},
      {both, "0b.1",
             "  ^", "no digits after radix prefix"},
      {both, "0x_1F",
             "  ^", "underscore not between digits"},
      {both, "0x1F_",
             "    ^", "underscore not between digits"},
      {both, "0o7__7",
             "   ^", "underscore not between digits"},
      {both, "0b102",
             "    ^", "invalid digit for radix"},
      {both, "0o8",
             "  ^", "invalid digit for radix"},
      {both, "0xg",
             "  ^", "invalid digit for radix"},
      {both, "0x1.5",
             "   ^", "unexpected character in number"},
      {both, "+",
             " ^", "no digits after sign"},
      {both, "-",
             " ^", "no digits after sign"},
      {both, "+@",
             " ^", "no digits after sign"},
      {both, "12a",
             "  ^", "unexpected character in number"},
      {both, "1-2-3",
             " ^", "malformed date"},
  };
  // clang-format on
  expect_refusals(rows, std::size(rows));
}

// ---- Floats ---------------------------------------------------------------

TEST(StrictFloats, EveryFormTomlAllowsPasses) {
  // An exponent may start with zeros ("1e06", "1e-0_7"), though an integer part may not. It may
  // also follow the integer part directly, with no fraction between them, and inf and nan take
  // either sign.
  const char* const texts[] = {"+1.0", "3.1415", "-0.01",     "5e+22",
                               "1e06", "-2E-2",  "6.626e-34", "224_617.445_991_228",
                               "0.0",  "+0.0",   "-0.0",      "0e0",
                               "0E0",  "1e1_0",  "1e-0_7",    "0.5e0",
                               "inf",  "+inf",   "-inf",      "nan",
                               "+nan", "-nan"};
  expect_accepted(texts, std::size(texts));
}

// A part without digits is marked where its first digit was due, so "1.e5" fails at the 'e' and
// "5." one past the end. For inf and nan in the wrong case the first upper-case letter is marked:
// "nAn" at 1, "+iNF" at 2. "infinity" is read as inf with text left over at 3, whereas "+in" forms
// no word and is refused from its sign.
TEST(StrictFloats, EachMalformedFloatIsRefusedAtItsFirstOffendingByte) {
  // clang-format off
  const refusal rows[] = {
      {both, ".5",
             "^", "missing integer part"},
      {both, "+.5",
             " ^", "missing integer part"},
      {both, "5.",
             "  ^", "fraction without digits"},
      {both, "-1.",
             "   ^", "fraction without digits"},
      {both, "1.e5",
             "  ^", "fraction without digits"},
      {both, "1e",
             "  ^", "exponent without digits"},
      {both, "1e+",
             "   ^", "exponent without digits"},
      {both, "1.5E-",
             "     ^", "exponent without digits"},
      {both, "1e_5",
             "  ^", "underscore not between digits"},
      {both, "1e5_",
             "   ^", "underscore not between digits"},
      {both, "1_.5",
             " ^", "underscore not between digits"},
      {both, "1._5",
             "  ^", "underscore not between digits"},
      {both, "1.5_",
             "   ^", "underscore not between digits"},
      {both, "1_e5",
             " ^", "underscore not between digits"},
      {both, "1.5__5",
             "   ^", "underscore not between digits"},
      {both, "00.5",
             "^", "leading zero in float"},
      {both, "-01.5",
             " ^", "leading zero in float"},
      {both, "01e2",
             "^", "leading zero in float"},
      {both, "1.2.3",
             "   ^", "unexpected character in number"},
      {both, "1e5.0",
             "   ^", "unexpected character in number"},
      {both, "1e2e3",
             "   ^", "unexpected character in number"},
      {both, "Inf",
             "^", "inf and nan are lower case"},
      {both, "-NaN",
             " ^", "inf and nan are lower case"},
      {both, "nAn",
             " ^", "inf and nan are lower case"},
      {both, "+iNF",
             "  ^", "inf and nan are lower case"},
      {both, "infinity",
             "   ^", "unexpected character in number"},
      {both, "inf_1",
             "   ^", "unexpected character in number"},
      {both, "nan1",
             "   ^", "unexpected character in number"},
      {both, "in",
             "^", "invalid value"},
      {both, "+in",
             "^", "invalid value"},
      {both, "0x1p3",
             "   ^", "invalid digit for radix"},
  };
  // clang-format on
  expect_refusals(rows, std::size(rows));
}

// The halfway point between the largest double and 2^1024, as a whole
// number: from it up, a float rounds to infinity.
constexpr const char halfway_above_largest_double[] =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475"
    "09466490179775872070963302864166928879109465555478519404026306574886715058206819"
    "08902000708383676273854845817711531764475730270069855571366959622842914819860834"
    "936475292719074168444365510704342711559699508093042880177904174497792";

// The limit is where rounding to the nearest double gives infinity, not the largest double itself.
// So 1.7976931348623158e308 still passes, as it rounds down to the largest double, while
// 1.7976931348623159e308 lies above the halfway point and is refused. Values too small for a
// double are no fault.
TEST(StrictFloats, EveryFloatThatADoubleHoldsPassesAndOneTooLargeIsRefused) {
  // Copied into a std::string so that variants can be built from it. As bare digits it would be
  // judged as an integer, so the texts made from it add a point or an exponent to be read as
  // floats.
  const std::string halfway = halfway_above_largest_double;
  std::string below_halfway = halfway;
  // The last digit goes from 2 to 1, which makes the number one less than the halfway point, so it
  // rounds down to the largest double. With ".999..." added it is still below.
  below_halfway.back() = '1';
  // Past the digits that decide, only a non-zero one counts.
  const std::string below_halfway_long =
      below_halfway + "." + std::string(400, '9') + "e0";
  // The only non-zero digit past the halfway point is the 401st after the decimal point. A check
  // that compared a limited number of digits would take this for the exact halfway value.
  const std::string halfway_long = halfway + "." + std::string(400, '0') + "1";
  // Besides the limit itself, these show that neither the exponent nor the digits decide alone.
  // "0.000001e314" is 1e308 and fits in spite of its exponent, leading zeros in an exponent add
  // nothing, and a zero stays zero under any exponent. 5e-324 reads as the smallest subnormal,
  // 2e-324 rounds to zero, and both pass.
  const std::string accepted[] = {
      "1e308", "1.7976931348623157e308", "-1.7976931348623158e308", below_halfway + ".0",
      below_halfway_long, "0.000001e314", "1e000000000000000000308",
      // too small: it reads as zero or a subnormal
      "1e-400", "-1e-400", "5e-324", "2e-324", "1e-99999999999999999999999",
      // zero with any exponent
      "0e99999", "0.0e400", "-0.000e99999999999999999999"};
  // The loop is written out here because expect_accepted takes C strings, while some of these
  // texts are built at run time.
  for (const std::string& text : accepted) {
    for (toml_version v : {v10, v11}) {
      SCOPED_TRACE(version_name(v) + ": " + text);
      strict_fault f{-7, "untouched"};
      EXPECT_EQ(strict_check_scalar(text, v, &f), 0);
      EXPECT_EQ(f.offset, -7);
    }
  }
  // "1_000e306", "10.0e308" and "0.0000001e316" are all 1e309, reached with different exponents.
  // The exponent 2147483648 is one more than a signed 32-bit integer holds, and the one of 23
  // nines does not fit in 64 bits, so a wrapped exponent would show up here as an accepted text.
  // The exact halfway value is refused too, because the tie rounds up to infinity.
  const std::string refused[] = {"9e99999",
                                 "-9e99999",
                                 "+1e400",
                                 "1.7976931348623159e308",
                                 "1_000e306",
                                 "10.0e308",
                                 "0.0000001e316",
                                 "1e000000000000000000309",
                                 "1e99999999999999999999999",
                                 "1.5E+2147483648",
                                 halfway + ".0",
                                 "-" + halfway + "e0",
                                 halfway_long};
  for (const std::string& text : refused) {
    for (toml_version v : {v10, v11}) {
      SCOPED_TRACE(version_name(v) + ": " + text);
      strict_fault f{-7, "untouched"};
      ASSERT_EQ(strict_check_scalar(text, v, &f), -1);
      // As for integers out of range, the whole value is at fault, so the offset is that of its
      // first byte, even when that is a sign.
      EXPECT_EQ(f.offset, 0);
      EXPECT_STREQ(f.message, "float out of range");
    }
  }
}

// ---- Booleans and other words ---------------------------------------------

TEST(StrictWords, OnlyTrueAndFalseAreWordsAndTheEmptyTextIsNoValue) {
  // Words are compared whole and by case. "truex" is therefore refused from offset 0, not at the
  // 'x' as the tail of "infinity" is. The empty text has a message of its own, at offset 0, which
  // is also its end.
  const char* const texts[] = {"true", "false"};
  expect_accepted(texts, std::size(texts));
  // clang-format off
  const refusal rows[] = {
      {both, "True",
             "^", "invalid value"},
      {both, "FALSE",
             "^", "invalid value"},
      {both, "truex",
             "^", "invalid value"},
      {both, "abc",
             "^", "invalid value"},
      {both, "",
             "^", "empty value"},
  };
  // clang-format on
  expect_refusals(rows, std::size(rows));
}

// ---- Dates and times ------------------------------------------------------

TEST(StrictDatetimes, EveryFormTomlAllowsPasses) {
  // The February dates cover the leap year rule: 2000 and 0000 are divisible by 400 and have a
  // 29th, 1900 is divisible by 100 only and ends on the 28th. Date and time may be joined by 'T',
  // 't' or one space, and an offset may go up to 23:59 or be "-00:00".
  const char* const texts[] = {"1979-05-27",
                               "2000-02-29",
                               "2024-02-29",
                               "1900-02-28",
                               "0000-02-29",
                               "9999-12-31",
                               "1979-01-31",
                               "1979-04-30",
                               "07:32:00",
                               "00:32:00.999999",
                               "23:59:60", // a leap second
                               "00:00:00.5",
                               "1979-05-27T07:32:00Z",
                               "1979-05-27t07:32:00z",
                               "1979-05-27 07:32:00",
                               "1979-05-27T00:32:00-07:00",
                               "1979-05-27T00:32:00.999999+23:59",
                               "1979-05-27T07:32:00.5",
                               "1979-05-27T07:32:00-00:00"};
  expect_accepted(texts, std::size(texts));
}

// A field of the wrong shape is marked at the byte that breaks it, a field out of range at its
// first digit. So "10000-01-01" fails at 4, where a '-' was due, and "1979-04-31" at 8, where the
// day starts. The day is judged against its month and year. Second 60 is allowed but 61 is not,
// and a time without a date takes no offset.
TEST(StrictDatetimes, EachMalformedDateOrTimeIsRefusedAtItsFirstOffendingByte) {
  // clang-format off
  const refusal rows[] = {
      {both, "1979-5-27",
             "      ^", "malformed date"},
      {both, "79-05-27",
             "  ^", "malformed date"},
      {both, "10000-01-01",
             "    ^", "malformed date"},
      {both, "1979-05",
             "       ^", "malformed date"},
      {both, "1979-05-2",
             "         ^", "malformed date"},
      {both, "1979-00-27",
             "     ^", "month out of range"},
      {both, "1979-13-01",
             "     ^", "month out of range"},
      {both, "1979-05-00",
             "        ^", "day out of range"},
      {both, "1979-05-32",
             "        ^", "day out of range"},
      {both, "1979-04-31",
             "        ^", "day out of range"},
      {both, "2023-02-29",
             "        ^", "day out of range"},
      {both, "1900-02-29",
             "        ^", "day out of range"},
      {both, "2000-02-30",
             "        ^", "day out of range"},
      {both, "1979-05-27X07:32:00",
             "          ^", "invalid date-time separator"},
      {both, "1979-05-27_",
             "          ^", "invalid date-time separator"},
      {both, "1979-05-27T",
             "           ^", "malformed time"},
      {both, "1979-05-27T7:32:00",
             "            ^", "malformed time"},
      {both, "7:32:00",
             " ^", "malformed time"},
      {both, "07:3",
             "    ^", "malformed time"},
      {both, "07:32:",
             "      ^", "malformed time"},
      {both, "07:32:0",
             "       ^", "malformed time"},
      {both, "24:00:00",
             "^", "hour out of range"},
      {both, "07:60:00",
             "   ^", "minute out of range"},
      {both, "07:32:61",
             "      ^", "second out of range"},
      {both, "07:32:00.",
             "         ^", "fraction without digits"},
      {both, "1979-05-27T07:32:00.Z",
             "                    ^", "fraction without digits"},
      {both, "07:32:00Z",
             "        ^", "time offset without date"},
      {both, "07:32:00-07:00",
             "        ^", "time offset without date"},
      {both, "1979-05-27T07:32:00+05",
             "                      ^", "malformed time offset"},
      {both, "1979-05-27T07:32:00+0530",
             "                      ^", "malformed time offset"},
      {both, "1979-05-27T07:32:00+5:30",
             "                     ^", "malformed time offset"},
      {both, "1979-05-27T07:32:00+24:00",
             "                    ^", "offset hour out of range"},
      {both, "1979-05-27T07:32:00-12:60",
             "                       ^", "offset minute out of range"},
      {both, "1979-05-27T07:32:00Zx",
             "                    ^", "unexpected character in date-time"},
      {both, "1979-05-27T07:32:00 Z",
             "                   ^", "unexpected character in date-time"},
      {both, "07:32:00.5.5",
             "          ^", "unexpected character in date-time"},
  };
  // clang-format on
  expect_refusals(rows, std::size(rows));
}

// The mark stands right after the minutes, where ":SS" was due: one past the end in "07:32", at
// the 'Z' in "1979-05-27 07:32Z". The same rows check that 1.1 accepts these texts, including an
// offset that follows the minutes directly.
TEST(StrictDatetimes, OnlyTomlOneOneLetsTheSecondsBeLeftOut) {
  // clang-format off
  const refusal rows[] = {
      {v10_only, "07:32",
                 "     ^", "seconds missing in time"},
      {v10_only, "1979-05-27T07:32",
                 "                ^", "seconds missing in time"},
      {v10_only, "1979-05-27 07:32Z",
                 "                ^", "seconds missing in time"},
      {v10_only, "1979-05-27t07:32-07:00",
                 "                ^", "seconds missing in time"},
      {v10_only, "23:59",
                 "     ^", "seconds missing in time"},
  };
  // clang-format on
  expect_refusals(rows, std::size(rows));
}

// ---- Strings --------------------------------------------------------------

TEST(StrictStrings, EveryFormTomlAllowsPasses) {
  const char* const texts[] = {
      R"("abc")",
      R"("")",
      R"('')",
      R"('C:\Users\nodejs')",
      "\"tab\tin\"",
      R"("\b\t\n\f\r\"\\")",
      R"("\u00E9\u00e9\U0001F600\U0010FFFF\uD7FF\uE000\uFFFF\u0000")",
      R"('''a'b''c''')",
      R"("""a"b""c""")",
      R"("""""")",
      R"('''''')",
      R"(""""a""")",      // a quote at the start of the content
      R"("""a\"""")",     // an escaped quote before the close
      R"("""a\"\"\"""")", // three escaped quotes
      "\"\"\"\n  line\r\n\"\"\"",
      "\"\"\"line \\\n   next\"\"\"",
      "\"\"\"a\\ \t\r\n\n\t b\"\"\"",
      R"('''\x''')",
      R"('\e')",
  };
  expect_accepted(texts, std::size(texts));
}

// A run of quotes at the close may be up to five long: two of content and three that end the
// string. In the first refused row the run starts at offset 4 and has six quotes, so the string
// ends after the fifth and the sixth, at 9, is left over. With a run of four, as in the fifth row,
// one quote is content and the text after it is refused at 8.
TEST(StrictStrings, UpToTwoQuotesBesideTheCloseAreContentAndAThirdEndsTheString) {
  const char* const texts[] = {
      R"("""a""")", R"("""a"""")", R"("""a""""")", R"(""""""")", R"("""""""")",
      R"('''a''')", R"('''a'''')", R"('''a''''')", R"(''''''')", R"('''''''')",
  };
  expect_accepted(texts, std::size(texts));
  // clang-format off
  const refusal rows[] = {
      {both, R"("""a"""""")",
             R"(         ^)", "text after end of string"},
      {both, R"('''a'''''')",
             R"(         ^)", "text after end of string"},
      {both, R"(""""""""")",
             R"(        ^)", "text after end of string"},
      {both, R"('''a'''b''')",
             R"(       ^)", "text after end of string"},
      {both, R"("""a""""b""")",
             R"(        ^)", "text after end of string"},
      {both, R"("a"b")",
             R"(   ^)", "text after end of string"},
      {both, R"('a'b')",
             R"(   ^)", "text after end of string"},
      {both, R"("abc)",
             R"(    ^)", "unterminated string"},
      {both, R"(')",
             R"( ^)", "unterminated string"},
      {both, R"('''abc'')",
             R"(        ^)", "unterminated string"},
  };
  // clang-format on
  expect_refusals(rows, std::size(rows));
  // An escaped quote counts for no run: here the content is a, \" and
  // nothing closes it.
  strict_fault f{};
  // The text is 8 bytes long. The escape takes the bytes at 4 and 5, which leaves two quotes at 6
  // and 7, one too few to close the string, so the offset is one past the end.
  ASSERT_EQ(strict_check_scalar(R"("""a\""")", v10, &f), -1);
  EXPECT_EQ(f.offset, 8);
  EXPECT_STREQ(f.message, "unterminated string");
}

TEST(StrictStrings, EachBadEscapeIsRefusedAtItsBackslashOrAtTheBadDigit) {
  // clang-format off
  const refusal rows[] = {
      {both, R"("a\qb")",
             R"(  ^)", "invalid escape in string"},
      {both, R"("\ ")",
             R"( ^)", "invalid escape in string"},
      {both, R"("\/")",
             R"( ^)", "invalid escape in string"},
      {both, R"("\N")",
             R"( ^)", "invalid escape in string"},
      {both, R"("""a\ b""")",
             R"(    ^)", "invalid escape in string"},
      {both, R"("""a\   """)",
             R"(    ^)", "invalid escape in string"},
      {both, R"("\u00G9")",
             R"(     ^)", "invalid hex digit in escape"},
      {both, R"("\u12")",
             R"(     ^)", "invalid hex digit in escape"},
      {both, R"("\U0000004")",
             R"(          ^)", "invalid hex digit in escape"},
      {both, R"("""\u 123""")",
             R"(     ^)", "invalid hex digit in escape"},
      {both, R"("\uD800")",
             R"( ^)", "surrogate code point in escape"},
      {both, R"("x\uDFFF")",
             R"(  ^)", "surrogate code point in escape"},
      {both, R"("\U0000D800")",
             R"( ^)", "surrogate code point in escape"},
      {both, R"("\U00110000")",
             R"( ^)", "code point above U+10FFFF in escape"},
      {both, R"("\UFFFFFFFF")",
             R"( ^)", "code point above U+10FFFF in escape"},
      {v10_only, R"("\e")",
                 R"( ^)", "invalid escape in string"},
      {v10_only, R"("\x41")",
                 R"( ^)", "invalid escape in string"},
      {v10_only, R"("""\xff\e""")",
                 R"(   ^)", "invalid escape in string"},
  };
  // clang-format on
  expect_refusals(rows, std::size(rows));
}

// These texts fail under both versions but at different bytes, which a refusal row cannot express.
// 1.0 stops at the backslash, at 1; 1.1 reads \x and wants two hex digits, so it stops at the 'G',
// at 4, or at the closing quote, at 3.
TEST(StrictStrings, AByteEscapeThatOnlyTomlOneOneKnowsFailsLaterThere) {
  // Only the 1.1 message is a column, since the message under 1.0 is the same for these rows.
  struct row {
    const char* text;
    const char* caret_1_0;
    const char* caret_1_1;
    const char* message_1_1;
  };
  // In 1.0 each is an unknown escape at its backslash.
  // clang-format off
  const row rows[] = {
      {R"("\x4G")",
       R"( ^)",
       R"(    ^)", "invalid hex digit in escape"},
      {R"("\x")",
       R"( ^)",
       R"(   ^)", "invalid hex digit in escape"},
  };
  // clang-format on
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    strict_fault f{};
    ASSERT_EQ(strict_check_scalar(r.text, v10, &f), -1);
    EXPECT_EQ(f.offset, caret_offset(r.caret_1_0));
    EXPECT_STREQ(f.message, "invalid escape in string");
    // The fault still holds the 1.0 result at this point. As both the offset and the message
    // differ between the versions, a second call that failed to overwrite it would be noticed.
    ASSERT_EQ(strict_check_scalar(r.text, v11, &f), -1);
    EXPECT_EQ(f.offset, caret_offset(r.caret_1_1));
    EXPECT_STREQ(f.message, r.message_1_1);
  }
}

// Both versions stop at the '.', at 5, and differ only in the message, so this cannot be a refusal
// row either. Under 1.1 the time is already complete after the minutes, and a fraction may follow
// seconds only.
TEST(StrictDatetimes, AFractionAfterTheMinutesFailsOnTheSecondsIn10AndAfterTheTimeIn11) {
  strict_fault f{};
  ASSERT_EQ(strict_check_scalar("07:32.5", v10, &f), -1);
  EXPECT_EQ(f.offset, 5);
  EXPECT_STREQ(f.message, "seconds missing in time");
  ASSERT_EQ(strict_check_scalar("07:32.5", v11, &f), -1);
  EXPECT_EQ(f.offset, 5);
  EXPECT_STREQ(f.message, "unexpected character in date-time");
}

// Texts with control bytes and raw UTF-8, so the offsets are written out.
struct byte_row {
  // The sv literals carry their length, so a NUL inside a text is part of it and not its end.
  std::string_view text;
  int32_t offset; // -1: accepted
  // Null in the rows that are accepted, whose message is not looked at.
  const char* message;
};

// A line feed is allowed only between triple quotes, and there a carriage return must have a line
// feed right after it. In a one-line string either is simply a control character, so 'a\r\nb' is
// refused at the carriage return, at 2.
TEST(StrictStrings, ControlCharactersLineBreaksAndUtf8FollowTheRulesOfEachForm) {
  // Some literals are split in two because a \x escape takes in every hex digit that follows, and
  // the 'b' after \x01 would become part of it. A bad UTF-8 sequence is marked at its first byte,
  // not at the byte that breaks it: in the last row the three quotes, the 'a' and a whole 3-byte
  // character come first, which gives 7.
  const byte_row rows[] = {
      {"\"a\tb\""sv, -1, nullptr},
      {"\"\"\"a\r\nb\"\"\""sv, -1, nullptr},
      {"'''\na\tb\r\n'''"sv, -1, nullptr},
      {"\"\"\"x\\\r\n  y\"\"\""sv, -1, nullptr}, // line-ending backslash, CR LF
      {"\"a\x01"
       "b\""sv,
       2, "control character in string"},
      {"'a\x7f'"sv, 2, "control character in string"},
      {"\"a\0\""sv, 2, "control character in string"},
      {"\"a\nb\""sv, 2, "control character in string"}, // no line break in one line
      {"\"a\rb\""sv, 2, "control character in string"},
      {"'a\r\nb'"sv, 2, "control character in string"},
      {"\"\"\"a\x1f"
       "b\"\"\""sv,
       4, "control character in string"},
      {"'''a\0b'''"sv, 4, "control character in string"},
      {"\"\"\"a\rb\"\"\""sv, 4, "carriage return without line feed"},
      {"'''a\r'''"sv, 4, "carriage return without line feed"},
      {"\"\"\"x\\\r  y\"\"\""sv, 4, "invalid escape in string"}, // no LF after the CR
      {"\"\"\"x\\\n\r  y\"\"\""sv, 6, "carriage return without line feed"},
      // UTF-8: 2, 3 and 4 bytes, U+D7FF, U+FFFF and U+10FFFF are well-formed
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""sv, -1, nullptr},
      {"'\xed\x9f\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf'"sv, -1, nullptr},
      {"\"\"\"\xc3\xa9\"\"\""sv, -1, nullptr},
      {"\"\xc0\x80\""sv, 1, "invalid UTF-8 in string"},         // overlong NUL
      {"\"\xc1\xbf\""sv, 1, "invalid UTF-8 in string"},         // overlong 2 bytes
      {"\"\xe0\x80\x80\""sv, 1, "invalid UTF-8 in string"},     // overlong 3 bytes
      {"\"\xf0\x80\x80\x80\""sv, 1, "invalid UTF-8 in string"}, // overlong 4 bytes
      {"\"a\xed\xa0\x80\""sv, 2, "invalid UTF-8 in string"},    // U+D800
      {"'\xf4\x90\x80\x80'"sv, 1, "invalid UTF-8 in string"},   // U+110000
      {"'\xf5\x80\x80\x80'"sv, 1, "invalid UTF-8 in string"},
      {"\"\x80\""sv, 1, "invalid UTF-8 in string"}, // a lone continuation byte
      {"\"\xff\""sv, 1, "invalid UTF-8 in string"},
      {"\"a\xc3\""sv, 2, "invalid UTF-8 in string"}, // cut short by the quote
      {"'\xe2\x82'"sv, 1, "invalid UTF-8 in string"},
      {"\"\xf0\x9f\x98\""sv, 1, "invalid UTF-8 in string"},
      {"'''a\xe2\x82\xac\xe2\x82'''"sv, 7, "invalid UTF-8 in string"},
  };
  for (const byte_row& r : rows) {
    for (toml_version v : {v10, v11}) {
      // PrintToString escapes the control bytes, so the trace stays readable, and the copy into a
      // std::string keeps any NUL in the text.
      SCOPED_TRACE(version_name(v) + ": " + testing::PrintToString(std::string(r.text)));
      strict_fault f{-7, "untouched"};
      int got = strict_check_scalar(r.text, v, &f);
      // A negative offset marks an accepted text, so there is no fault to compare.
      if (r.offset < 0) {
        EXPECT_EQ(got, 0);
        continue;
      }
      ASSERT_EQ(got, -1);
      EXPECT_EQ(f.offset, r.offset);
      EXPECT_STREQ(f.message, r.message);
    }
  }
}

// ---- Comments and UTF-8 ---------------------------------------------------

TEST(StrictComment, TabAndUtf8PassAndEveryOtherControlCharacterIsRefused) {
  // The text starts at the '#', and offsets count from there. The comment must be passed without
  // its line ending: a line feed is refused like other control characters, and so is a carriage
  // return, even as the last byte.
  const byte_row rows[] = {
      {"#"sv, -1, nullptr},
      {"# plain ~ text"sv, -1, nullptr},
      {"#\ttab"sv, -1, nullptr},
      {"# \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"sv, -1, nullptr},
      {"# a\x01"sv, 3, "control character in comment"},
      {"#\x7f"sv, 1, "control character in comment"},
      {"#\0"sv, 1, "control character in comment"},
      {"# a\rb"sv, 3, "control character in comment"},
      {"# a\r"sv, 3, "control character in comment"}, // a CR the caller left in
      {"#\n"sv, 1, "control character in comment"},
      {"#\x0c"sv, 1, "control character in comment"},
      {"# \xc3"sv, 2, "invalid UTF-8 in comment"},
      {"# \xed\xa0\x80"sv, 2, "invalid UTF-8 in comment"},
      {"# ok \xc0\xaf"sv, 5, "invalid UTF-8 in comment"},
  };
  for (const byte_row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    strict_fault f{-7, "untouched"};
    // The check takes no version, so one call per row is enough.
    int got = strict_check_comment(r.text, &f);
    if (r.offset < 0) {
      EXPECT_EQ(got, 0);
      // The start value must survive, because an accepted comment leaves the fault unwritten.
      EXPECT_EQ(f.offset, -7);
      continue;
    }
    ASSERT_EQ(got, -1);
    EXPECT_EQ(f.offset, r.offset);
    EXPECT_STREQ(f.message, r.message);
  }
}

// This check judges only the encoding, so NUL and 0x7F pass here although the checks of strings
// and comments refuse them. Its message names no place, unlike the "in string" and "in comment"
// forms of the other two.
TEST(StrictUtf8, WellFormedSequencesPassAndTheFirstBadOneIsNamed) {
  // The accepted rows walk the edges of each length: U+0080 and U+07FF in 2 bytes, U+0800 and
  // U+FFFF in 3, U+10000 and U+10FFFF in 4, with U+D7FF and U+E000 on either side of the
  // surrogates. The refused rows step just over those edges or cut a sequence short. The offset is
  // that of the sequence's first byte, so in "\xc3\xa9\xc3(" it is 2, after one good character.
  const byte_row rows[] = {
      {""sv, -1, nullptr},
      {"plain\0with NUL\x7f"sv, -1, nullptr}, // control bytes are no UTF-8 fault
      {"\xef\xbb\xbf"
       "bom"sv,
       -1, nullptr},
      {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"sv, -1, nullptr},
      {"\xf0\x90\x80\x80\xf3\xbf\xbf\xbf\xf4\x8f\xbf\xbf"sv, -1, nullptr},
      {"ab\x80"sv, 2, "invalid UTF-8"},
      {"\xc0\x80"sv, 0, "invalid UTF-8"},
      {"a\xc2"sv, 1, "invalid UTF-8"},                 // runs out after 1 of 2
      {"ab\xe2\x82"sv, 2, "invalid UTF-8"},            // 2 of 3
      {"\xf0\x9f\x98"sv, 0, "invalid UTF-8"},          // 3 of 4
      {"\xe0\x9f\xbf"sv, 0, "invalid UTF-8"},          // overlong 3 bytes
      {"\xed\xbf\xbf"sv, 0, "invalid UTF-8"},          // U+DFFF
      {"\xf0\x8f\xbf\xbf"sv, 0, "invalid UTF-8"},      // overlong 4 bytes
      {"\xf4\x90\x80\x80"sv, 0, "invalid UTF-8"},      // U+110000
      {"\xf8\x88\x80\x80\x80"sv, 0, "invalid UTF-8"},  // 5-byte form
      {"\xc3\xa9\xc3("sv, 2, "invalid UTF-8"},         // bad continuation
      {"\xe2\x82\xac\xe2(\xac"sv, 3, "invalid UTF-8"}, // bad second byte
      {"\xe2\x82("sv, 0, "invalid UTF-8"},             // bad third byte
      {"\xfe\xff"sv, 0, "invalid UTF-8"},
  };
  for (const byte_row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    strict_fault f{-7, "untouched"};
    int got = strict_check_utf8(r.text, &f);
    if (r.offset < 0) {
      EXPECT_EQ(got, 0);
      continue;
    }
    ASSERT_EQ(got, -1);
    EXPECT_EQ(f.offset, r.offset);
    EXPECT_STREQ(f.message, r.message);
  }
}
