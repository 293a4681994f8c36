// Raw value text to booleans, integers, doubles and timestamps: verdicts,
// values, what the output holds after a refusal, the scratch buffer, and
// the timestamp's present and absent parts.
#include "alloc_hooks.h"
#include "internal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using test_support::alloc_recorder;

namespace {

// 0b followed by n zeros and a 1.
std::string binary_one(int zeros) {
  // The value is 1 however many zeros come first, so a refusal of such a text can only be about
  // its length. With 98 zeros there are 99 digits after the prefix.
  return "0b" + std::string(zeros, '0') + "1";
}

// Texts of digits around the limits of the converters' quick paths: up to
// 21 digits led by 1, 9 or 0, with each sign, each followed by what ends or
// continues them (a date's '-', a time's ':', a point, an exponent, an
// underscore, other bytes), and rests that just fit or just miss the 99
// bytes of the general path's buffer.
std::vector<std::string> digit_texts() {
  std::vector<std::string> out;
  // Joined to runs of the right length these make real dates and times: "1333" with "-05-27" is a
  // full date, "13" with ":32:00" a full clock. At other lengths the same tails make near misses.
  const char* const tails[] = {"",       "-05-27",   "-05-27T07:32:00.999Z",
                               ":32:00", ":32:00.5", "-05-27T07:32:00.Z",
                               ".5",     ".",        "e5",
                               "E+2",    "e",        "_0",
                               "__0",    "_",        "-05_27",
                               " ",      "x",        "0x1F"};
  // Three signs, three leading digits and 21 lengths give 189 runs of digits, each pushed once for
  // every tail.
  for (const char* sign : {"", "+", "-"})
    for (char lead : {'1', '9', '0'})
      for (int n = 1; n <= 21; n++) {
        // The filler puts the overflow of 64 bits at different lengths. Nineteen nines are above
        // INT64_MAX, while 1 followed by eighteen 3s still fits and needs a twentieth digit to
        // overflow. A lead of 0 gives "0" alone at n = 1 and a leading zero, as in "03", from n =
        // 2 on.
        std::string digits =
            lead + std::string(static_cast<size_t>(n - 1), lead == '9' ? '9' : '3');
        for (const char* tail : tails)
          out.push_back(sign + digits + tail);
      }
  // Prefixed digits of each base up to one more than fits in 63 bits.
  for (const char* sign : {"", "+", "-"})
    for (std::string prefix : {"0x", "0o", "0b"}) {
      // The count of top digits that still fits in 63 bits: 15 hex digits take 60 bits and a
      // sixteenth 'f' would need 64, 21 octal digits take exactly 63, and binary takes one bit a
      // digit.
      const int most = prefix == "0x" ? 15 : prefix == "0o" ? 21 : 63;
      const char top = prefix == "0x" ? 'f' : prefix == "0o" ? '7' : '1';
      // Starting at 0 puts the bare prefix in the list, and ending at most + 1 puts in the first
      // run of top digits that overflows.
      for (int n = 0; n <= most + 1; n++) {
        std::string digits = std::string(static_cast<size_t>(n), top);
        out.push_back(sign + prefix + digits);
        // The same length led by 1 can fall on the other side of the limit: 0x1fffffffffffffff
        // fits where 0xffffffffffffffff does not. The guard is needed because substr(1) throws on
        // an empty string.
        if (n > 0) out.push_back(sign + prefix + "1" + digits.substr(1));
      }
    }
  // Cases the loops above do not build: mixed letter case, upper-case prefixes, a second prefix,
  // underscores beside the prefix, digits outside the base, and the two hex limits of int64_t.
  for (const char* t : {"0xABCDEF", "0xabcdef", "0XFF", "0x0x1", "0x_1", "0x1_F", "0x1F ",
                        "0x1G", "0o8", "0o78", "0b2", "0b12", "0O7", "0B1", "0x", "-0x",
                        "0x7FFFFFFFFFFFFFFF", "-0x8000000000000000"})
    out.push_back(t);
  // Lengths on both sides of the 99 bytes that fit. Both texts have exactly len characters: for
  // 99, the ten of the date and 89 ones, or a minus, the date and 88 ones.
  for (size_t len : {98, 99, 100, 101}) {
    std::string date = "1979-05-27";
    out.push_back(date + std::string(len - date.size(), '1'));
    out.push_back("-" + date + std::string(len - date.size() - 1, '1'));
  }
  // The exact limits of int64_t, the step from 18 to 19 digits, lone signs, the empty text, and
  // plain samples of each kind of value.
  for (const char* t : {"9223372036854775807",
                        "-9223372036854775808",
                        "999999999999999999",
                        "-999999999999999999",
                        "1000000000000000000",
                        "0",
                        "+0",
                        "-0",
                        "",
                        "+",
                        "-",
                        "1979-05-27",
                        "07:32:00",
                        "12:30",
                        "0x1F",
                        "0o17",
                        "0b1",
                        " 5",
                        "5 ",
                        "1_000",
                        "1e5",
                        "1979-05-27T07:32:00Z"})
    out.push_back(t);
  return out;
}

// Float texts around the limits of the quick path: integers near 2^53,
// powers of ten near 10^22 either way, words, leading zeros and the digits
// before a date's or time's first separator.
std::vector<std::string> float_texts() {
  // The integer texts come along because the float converter must also judge integers, dates,
  // times and prefixed numbers the way its general path does.
  std::vector<std::string> out = digit_texts();
  const std::string many = "123456789012345678901234";
  // Each prefix of the digits gets a point at each inner position: for n = 3 that is "1.23" and
  // "12.3". A prefix of one digit has no inner position and adds nothing.
  for (size_t n = 1; n <= many.size(); n++)
    for (size_t point = 1; point < n; point++)
      out.push_back(many.substr(0, point) + "." + many.substr(point, n - point));
  // 2^53 is 9007199254740992, and the integer after it has no exact double, so a path that
  // converts the digits to a double first would round there. 10^22 is the largest power of ten
  // that a double holds exactly, so scaling by a larger one can round twice.
  for (const char* t : {"9007199254740991",
                        "9007199254740992",
                        "9007199254740993",
                        "900719925474099.1",
                        "900719925474099.3",
                        "9007199254740991e1",
                        "9007199254740993e-1",
                        "1e22",
                        "1e23",
                        "-1e22",
                        "1e-22",
                        "1e-23",
                        "9.5e21",
                        "9.5e22",
                        "1.5e-21",
                        "1.5e-22",
                        "0.0000000000000000000001",
                        "0.00000000000000000000001",
                        "1234e-25",
                        "1234e-26",
                        "1e0000000000000000000005",
                        "1e-0000000000000000000005",
                        "1e400",
                        "1e-400",
                        "0.1",
                        "0.3",
                        "-0.0",
                        "0.0",
                        "0e0",
                        "0E5",
                        "00.5",
                        "01.5",
                        "0.",
                        ".5",
                        "1.e5",
                        "1.5.3",
                        "1_.5",
                        "1._5",
                        "3.1_4",
                        "inf",
                        "+inf",
                        "-inf",
                        "nan",
                        "+nan",
                        "-nan",
                        "infinity",
                        "Inf",
                        "NaN",
                        "nanx",
                        "inf_",
                        "nan(1)",
                        "-",
                        "1979.5-05",
                        "1979e1-05",
                        "1979-05-27.",
                        "1979-05-27T07:32:00.",
                        "19790527123456789012-05"})
    out.push_back(t);
  // Decimals of every length to 17 digits, with and without an exponent.
  std::mt19937 gen(20240315);
  // The generator's raw output is reduced with % and not passed through a standard distribution.
  // The sequence of mt19937 is fixed by the standard and that of the distributions is not, so the
  // same seed gives the same texts on each platform.
  for (int i = 0; i < 20000; i++) {
    // About one text in four is negative.
    std::string t = gen() % 4 == 0 ? "-" : "";
    // One to ten digits before the point and none to eight after it.
    int whole = 1 + static_cast<int>(gen() % 10), fraction = static_cast<int>(gen() % 9);
    // The first digit is drawn from 1 to 9, since a leading zero as in "01.5" is refused by the
    // rules and would not reach the conversion.
    t += static_cast<char>('1' + gen() % 9);
    for (int k = 1; k < whole; k++)
      t += static_cast<char>('0' + gen() % 10);
    // With no fraction digits the point is left out too, because a text such as "5." is refused
    // before it is converted.
    if (fraction) {
      t += '.';
      for (int k = 0; k < fraction; k++)
        t += static_cast<char>('0' + gen() % 10);
    }
    // About half the texts get an exponent from -30 to 30, which passes 10^22 on both sides. The
    // cast to int comes before the subtraction; in the generator's unsigned type a draw below 30
    // would wrap round instead of going negative.
    if (gen() % 2) t += "e" + std::to_string(static_cast<int>(gen() % 61) - 30);
    out.push_back(t);
  }
  return out;
}

// Compares doubles more strictly than == does: 0.0 and -0.0 come out different, and a NaN equals
// another with the same sign and payload. memcpy reads the representation without breaking the
// aliasing rules.
uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

} // namespace

// ---- Which converter takes which text -----------------------------------

TEST(Converters, EachKindOfTextIsTakenByItsConvertersOnly) {
  // One text with the verdict expected of each of the four converters, 0 for taken and -1 for
  // refused.
  struct row {
    const char* text;
    int b, i, d, ts; // verdicts of rtob, rtoi, rtod, rtots
  };
  // The kinds overlap in two places: a plain decimal integer is taken as an integer and as a
  // double, and the empty text is taken by all but the boolean converter. Prefixed integers are
  // not doubles.
  const row rows[] = {
      {"true", 0, -1, -1, -1},
      {"false", 0, -1, -1, -1},
      {"42", -1, 0, 0, -1},
      {"-17", -1, 0, 0, -1},
      {"+0", -1, 0, 0, -1},
      {"1_000", -1, 0, 0, -1},
      {"0x2A", -1, 0, -1, -1},
      {"0o17", -1, 0, -1, -1},
      {"0b101", -1, 0, -1, -1},
      {"3.14", -1, -1, 0, -1},
      {"-2.5E-3", -1, -1, 0, -1},
      {"1e6", -1, -1, 0, -1},
      {"inf", -1, -1, 0, -1},
      {"nan", -1, -1, 0, -1},
      {"-inf", -1, -1, 0, -1},
      {"1979-05-27", -1, -1, -1, 0},
      {"07:32:00", -1, -1, -1, 0},
      {"07:32", -1, -1, -1, 0},
      {"07:32:00.999", -1, -1, -1, 0},
      {"1979-05-27T07:32:00Z", -1, -1, -1, 0},
      {"", -1, 0, 0, 0},
      {"abc", -1, -1, -1, -1},
      {"True", -1, -1, -1, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    toml_timestamp ts;
    // With a null output the first three converters still give their verdict, which is all this
    // test needs.
    EXPECT_EQ(toml_rtob(r.text, nullptr), r.b);
    EXPECT_EQ(toml_rtoi(r.text, nullptr), r.i);
    EXPECT_EQ(toml_rtod(r.text, nullptr), r.d);
    // The record is real here because toml_rtots refuses a null one, which would hide its verdict
    // on the text.
    EXPECT_EQ(toml_rtots(r.text, &ts), r.ts);
  }
}

// The outputs start with recognisable values so that a write before the null check would show, in
// the caller's buffer as well.
TEST(Converters, NullTextFailsEverywhere) {
  int b = 5;
  int64_t i = 5;
  double d = 5;
  char buf[8] = "keep";
  EXPECT_EQ(toml_rtob(nullptr, &b), -1);
  EXPECT_EQ(toml_rtoi(nullptr, &i), -1);
  EXPECT_EQ(toml_rtod(nullptr, &d), -1);
  EXPECT_EQ(toml_rtod_ex(nullptr, &d, buf, sizeof buf), -1);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(d, 5);
  EXPECT_STREQ(buf, "keep");
}

TEST(Converters, AllocateNothing) {
  // Set up ahead of the conversions so that its counts cover all of them.
  alloc_recorder rec;
  toml_timestamp ts;
  char buf[100];
  int b;
  int64_t i;
  double d;
  // Each text goes through all the converters and the verdicts are dropped: accepted, refused and
  // out-of-range texts alike must leave the recorder at zero.
  for (const char* t :
       {"true", "1_000", "0x1F", "3.14", "1e400", "1979-05-27T07:32:00Z", "abc", ""}) {
    (void)toml_rtob(t, &b);
    (void)toml_rtoi(t, &i);
    (void)toml_rtod(t, &d);
    (void)toml_rtod_ex(t, &d, buf, sizeof buf);
    (void)toml_rtots(t, &ts);
  }
  EXPECT_EQ(rec.allocations(), 0);
  EXPECT_TRUE(rec.releases().empty());
}

// ---- Booleans -----------------------------------------------------------

TEST(BooleanConverter, AcceptsExactlyTrueAndFalse) {
  // The match is exact: letter case, white space at either end, a missing letter or an extra one
  // all refuse the text and leave the output alone.
  struct row {
    const char* text;
    int rc, value; // value afterwards; 9 = untouched
  };
  const row rows[] = {
      {"true", 0, 1},   {"false", 0, 0},   {"TRUE", -1, 9},  {"True", -1, 9},
      {"FALSE", -1, 9}, {"true ", -1, 9},  {" true", -1, 9}, {"", -1, 9},
      {"tru", -1, 9},   {"falsey", -1, 9}, {"1", -1, 9},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    // 9 is neither of the two values a boolean can give, so any store shows.
    int v = 9;
    EXPECT_EQ(toml_rtob(r.text, &v), r.rc);
    EXPECT_EQ(v, r.value);
  }
}

// ---- Integers -----------------------------------------------------------

TEST(IntegerConverter, ConvertsAndLeavesTheDocumentedValueOnRefusal) {
  // No row expects 777 as a converted value, so finding it afterwards means that nothing was
  // stored.
  constexpr int64_t untouched = 777;
  // The pairs of 99 and 100 digits tell the two kinds of refusal apart. Ninety-nine decimal digits
  // still reach the conversion, which overflows and leaves INT64_MAX; a hundred are turned away
  // earlier and leave 777.
  const std::string bin99 = binary_one(98);  // 99 digits: fits
  const std::string bin100 = binary_one(99); // 100 digits: too long
  const std::string dec99 = "1" + std::string(98, '0');
  const std::string dec100 = "1" + std::string(99, '0');
  struct row {
    std::string text;
    int rc;
    int64_t value; // the output afterwards
  };
  // A refusal by the conversion leaves what was read up to the byte that stopped it. "1e5" gives 1
  // because the digits end at 'e', and "0b102" gives 2 because binary "10" ends at the digit 2.
  // Out-of-range texts leave the nearer limit of int64_t.
  const row rows[] = {
      {"0", 0, 0},
      {"+0", 0, 0},
      {"-0", 0, 0},
      {"42", 0, 42},
      {"+99", 0, 99},
      {"-17", 0, -17},
      {"1_000", 0, 1000},
      {"1_2_3_4", 0, 1234},
      {"0x1_F", 0, 31},
      {"0x_1F", 0, 31},
      {"0xff", 0, 255},
      {"0xDEADBEEF", 0, 0xDEADBEEF},
      {"0o755", 0, 0755},
      {"0b1101", 0, 13},
      {"-0x1A", 0, -26},
      {"+0o17", 0, 15},
      {"9223372036854775807", 0, INT64_MAX},
      {"-9223372036854775808", 0, INT64_MIN},
      {"0x7FFFFFFFFFFFFFFF", 0, INT64_MAX},
      {"-0x8000000000000000", 0, INT64_MIN},
      {bin99, 0, 1},
      // Refused by the rules, before any conversion: output untouched.
      {"1__000", -1, untouched},
      {"_1", -1, untouched},
      {"1_", -1, untouched},
      {"+_1", -1, untouched},
      {"0x_", -1, untouched},
      {"", 0, 0},
      // A prefix without a digit of its base after it.
      {"0x", -1, untouched},
      {"0o", -1, untouched},
      {"0b", -1, untouched},
      {"-0b", -1, untouched},
      {"0x-1", -1, untouched},
      {"0x+1", -1, untouched},
      {"0o8", -1, untouched},
      {"0xG", -1, untouched},
      {"007", -1, untouched},
      {"0_1", -1, untouched},
      {"00", -1, untouched},
      {"0XFF", -1, untouched},
      {"0O17", -1, untouched},
      {"0B1", -1, untouched},
      {"0.5", -1, untouched},
      {"0e1", -1, untouched},
      {bin100, -1, untouched},
      {dec100, -1, untouched},
      // Refused by the conversion: its value stays.
      {"9223372036854775808", -1, INT64_MAX},
      {"-9223372036854775809", -1, INT64_MIN},
      {"0x8000000000000000", -1, INT64_MAX},
      {dec99, -1, INT64_MAX},
      {"3.14", -1, 3},
      {"1e5", -1, 1},
      {"1979-05-27", -1, 1979},
      {"42 ", -1, 42},
      {"0b102", -1, 2},
      {"+", -1, 0},
      {"-", -1, 0},
      {"abc", -1, 0},
      {"true", -1, 0},
      {"inf", -1, 0},
      {"+-1", -1, 0},
      {"+ 1", -1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    // Set afresh for each row, or a value left by the row before could pass for this one's.
    int64_t v = untouched;
    EXPECT_EQ(toml_rtoi(r.text.c_str(), &v), r.rc);
    EXPECT_EQ(v, r.value);
  }
}

// A leading space keeps the prefix and leading-zero rules from seeing the digits, so the prefix is
// then interpreted the way strtoll does it.
TEST(IntegerConverter, AcceptsWhatStrtollAcceptsAfterTheRules) {
  // The digits are judged as strtoll in the "C" locale judges them, so its
  // own white space and prefixes pass where the rules above do not look.
  struct row {
    const char* text;
    int rc;
    int64_t value;
  };
  // " 017" is read as octal, 1 * 8 + 7 = 15, although "007" is refused. " 08" stops at the 8,
  // which is no octal digit, and leaves 0. "0x 1F" never reaches the conversion and leaves 777,
  // while "0x0x1F" does, reads the 0 and stops at the second x.
  const row rows[] = {
      {" 5", 0, 5},
      {"\t-5", 0, -5},
      {" 017", 0, 15},
      {" 0x1F", 0, 31},
      {"0x0x", -1, 0},
      {" 08", -1, 0},
      // No base reads a 0b prefix, whatever the C library's strtoll does.
      {" 0b1", -1, 0},
      {"0b0b1", -1, 0},
      {"0o0b1", -1, 0},
      {" 0X1f", 0, 31},
      {" -0x", -1, 0},
      // After a prefix the first byte must be a digit of its base, and a
      // second prefix ends the digits.
      {"0x 1F", -1, 777},
      {"0o+7", -1, 777},
      {"0x0x1F", -1, 0},
      {"0x0X1f", -1, 0},
      {"-0x0x1F", -1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    int64_t v = 777;
    EXPECT_EQ(toml_rtoi(r.text, &v), r.rc);
    EXPECT_EQ(v, r.value);
  }
}

TEST(IntegerConverter, RangeErrorIsReportedThroughErrno) {
  int64_t v;
  // A stale error is planted so that the check for 0 proves the converter clears errno itself.
  errno = EINVAL;
  EXPECT_EQ(toml_rtoi("12", &v), 0);
  EXPECT_EQ(errno, 0) << "errno is cleared before converting";
  // Twenty nines are beyond the 19 digits of INT64_MAX. errno was 0 just before, so ERANGE can
  // only come from this call.
  EXPECT_EQ(toml_rtoi("99999999999999999999", &v), -1);
  EXPECT_EQ(errno, ERANGE);
}

// Runs each text through the public converter and through the general path directly, and wants no
// difference a caller could see. A change to either must keep verdict, output and errno in step,
// for refused texts too.
TEST(IntegerConverter, TheQuickPathGivesTheGeneralPathsVerdictOutputAndErrno) {
  for (const std::string& t : digit_texts()) {
    SCOPED_TRACE(t);
    // Both outputs start alike, so a path that stores nothing agrees only with one that also
    // stores nothing.
    int64_t quick = 777, general = 777;
    errno = EINVAL;
    int rc = toml_rtoi(t.c_str(), &quick);
    // Saved at once, since the next lines set errno again for the general path.
    int quick_errno = errno;
    errno = EINVAL;
    EXPECT_EQ(rc, toml::internal::rtoi_general(t.c_str(), &general));
    EXPECT_EQ(quick_errno, errno);
    EXPECT_EQ(quick, general);
    // Leaving out the output must not change the verdict.
    EXPECT_EQ(toml_rtoi(t.c_str(), nullptr), rc);
  }
}

// ---- Doubles ------------------------------------------------------------

TEST(FloatConverter, ConvertsAndLeavesTheDocumentedValueOnRefusal) {
  // 7.25 is exact in binary and is no row's converted value, so the comparison below needs no
  // tolerance.
  constexpr double untouched = 7.25;
  const double inf = HUGE_VAL;
  struct row {
    const char* text;
    int rc;
    double value; // the output afterwards; NAN matches any NaN
  };
  // The smallest subnormal is about 4.94e-324. 2.4703282292062328e-324 lies just above half of it,
  // rounds up and converts; 2.4703282292062327e-324 lies just below, rounds to zero and is
  // refused. As with integers, a refusal by the conversion leaves what was read so far: "1.5.3"
  // leaves 1.5, and "infinit" leaves infinity because just "inf" matches.
  const row rows[] = {
      {"3.14", 0, 3.14},
      {"-0.0", 0, -0.0},
      {"+1.5", 0, 1.5},
      {"1e6", 0, 1e6},
      {"1E6", 0, 1e6},
      {"-2.5E-3", 0, -2.5e-3},
      {"6.626e-34", 0, 6.626e-34},
      {"1e+10", 0, 1e10},
      {"1_000.5", 0, 1000.5},
      {"1e_5", 0, 1e5},
      {"3.1_4", 0, 3.14},
      {"42", 0, 42.0},
      {"0", 0, 0.0},
      {"0.5", 0, 0.5},
      {"0e5", 0, 0.0},
      {"0E0", 0, 0.0},
      {"", 0, 0.0},
      {"1.7976931348623157e308", 0, 1.7976931348623157e308},
      {"2.2250738585072014e-308", 0, 2.2250738585072014e-308},
      // Subnormal results are finite and not zero: they convert.
      {"4.9406564584124654e-324", 0, 4.9406564584124654e-324},
      {"5e-324", 0, 4.9406564584124654e-324},
      {"-5e-324", 0, -4.9406564584124654e-324},
      {"2.2250738585072011e-308", 0, 2.2250738585072009e-308},
      {"2.4703282292062328e-324", 0, 4.9406564584124654e-324},
      {"inf", 0, inf},
      {"+inf", 0, inf},
      {"-inf", 0, -inf},
      {"Infinity", 0, inf},
      {"-INFINITY", 0, -inf},
      {"INF", 0, inf},
      {"nan", 0, NAN},
      {"-nan", 0, -NAN},
      {"NaN", 0, NAN},
      // Refused by the rules: output untouched.
      {".5", -1, untouched},
      {"5.", -1, untouched},
      {"+.5", -1, untouched},
      {"-.5", -1, untouched},
      {"1.e5", -1, untouched},
      {"1_.5", -1, untouched},
      {"1._5", -1, untouched},
      {"00.5", -1, untouched},
      {"01.5", -1, untouched},
      {"007", -1, untouched},
      {"0x1p3", -1, untouched},
      {"0x10", -1, untouched},
      {"_1.0", -1, untouched},
      {"+_1.0", -1, untouched},
      {"1__0.0", -1, untouched},
      {"1.0_", -1, untouched},
      {"07:32:00", -1, untouched},
      // Refused by the conversion: its value stays.
      {"1e400", -1, inf},
      {"-1e400", -1, -inf},
      {"1e-400", -1, 0.0},
      {"-1e-400", -1, -0.0},
      {"1e309", -1, inf},
      {"2.4703282292062327e-324", -1, 0.0}, // rounds to zero
      {"1e-99999999999999999999", -1, 0.0},
      {"0.0000000000000000000000000000000000001e-300", -1, 0.0},
      {"10000000000000000000000000000000000000e300", -1, inf},
      {"1e", -1, 1.0},
      {"1e+", -1, 1.0},
      {"1.5.3", -1, 1.5},
      {"3.14 ", -1, 3.14},
      {"3,14", -1, 3.0},
      {"1979-05-27", -1, 1979.0},
      {"infinit", -1, inf},
      {"+", -1, 0.0},
      {"-", -1, 0.0},
      {"abc", -1, 0.0},
      {"true", -1, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    double v = untouched;
    EXPECT_EQ(toml_rtod(r.text, &v), r.rc);
    // A NaN is unequal even to itself, so it needs a check of its own; the sign bit still tells
    // "nan" from "-nan".
    if (std::isnan(r.value)) {
      EXPECT_TRUE(std::isnan(v));
      EXPECT_EQ(std::signbit(v), std::signbit(r.value));
    } else {
      EXPECT_EQ(v, r.value);
      // == holds between 0.0 and -0.0, so the sign bit is what shows that "-0.0" and "-1e-400"
      // keep their sign.
      EXPECT_EQ(std::signbit(v), std::signbit(r.value));
    }
  }
}

TEST(FloatConverter, AcceptsWhatStrtodAcceptsAfterTheRules) {
  // strtod's own white space, hex floats behind it, and NaN payloads.
  struct row {
    const char* text;
    int rc;
    double value;
  };
  // The space again hides the prefix from the rules: " 0x1p3" is 1 * 2^3 = 8, while "0x1p3"
  // without the space is refused. " 0x" reads as a 0 that stops at the x.
  const row rows[] = {
      {" 1.5", 0, 1.5},
      {"\n-2", 0, -2.0},
      {" 0x1p3", 0, 8.0},
      {" 0x1p-1074", 0, 4.9406564584124654e-324}, // exact: no range error
      {" 0x", -1, 0.0},
      {"+ 1.5", -1, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    double v = 7.25;
    EXPECT_EQ(toml_rtod(r.text, &v), r.rc);
    EXPECT_EQ(v, r.value);
  }
  double v = 0;
  // The number in brackets becomes the payload: 123 is 0x7B, in the low bits of a quiet NaN. The
  // bits are compared because isnan does not look at the payload.
  ASSERT_EQ(toml_rtod("nan(123)", &v), 0);
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  EXPECT_EQ(bits, 0x7FF800000000007Bu);
  // A point is not allowed inside the brackets, so strtod takes just "nan" and stops at the
  // bracket: refused, with the NaN stored.
  EXPECT_EQ(toml_rtod("nan(1.5)", &v), -1);
  EXPECT_TRUE(std::isnan(v));
}

TEST(FloatConverter, BufferReceivesTheTextWithoutUnderscores) {
  struct row {
    const char* text;
    int buflen;
    int rc;
    const char* buffer; // its text afterwards, when rc is 0
  };
  // The size must cover the stripped text and its terminating zero. "1_2_3" has five characters
  // but strips to three, so four bytes are enough; "1.25" needs five. The empty text still needs
  // one byte for the zero.
  const row rows[] = {
      {"+1_000.25", 100, 0, "+1000.25"},
      {"-1_0e1_0", 100, 0, "-10e10"},
      {"-inf", 100, 0, "-inf"},
      {"", 1, 0, ""},
      {"1.5", 4, 0, "1.5"},
      {"1_2_3", 4, 0, "123"},
      {"1.25", 4, -1, nullptr},
      {"-1.5", 4, -1, nullptr},
      {"+1", 2, -1, nullptr},
      {"5", 1, -1, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " in " + std::to_string(r.buflen));
    char buf[100];
    // A known filler makes a write beyond the stated size visible.
    std::memset(buf, 'x', sizeof buf);
    double v = 7.25;
    EXPECT_EQ(toml_rtod_ex(r.text, &v, buf, r.buflen), r.rc);
    if (r.rc == 0) {
      EXPECT_STREQ(buf, r.buffer);
    } else {
      // The failing rows here all fail for lack of room, which is found before anything is
      // converted, so the output keeps its start value.
      EXPECT_EQ(v, 7.25);
    }
    // At the full size there is no byte behind the buffer to look at, and the index would be
    // outside the array.
    if (r.buflen < static_cast<int>(sizeof buf)) {
      EXPECT_EQ(buf[r.buflen], 'x') << "wrote past the buffer";
    }
  }

  char buf[4] = "abc";
  // A size of zero and a null buffer are both refused, and the buffer keeps its text.
  EXPECT_EQ(toml_rtod_ex("1", nullptr, buf, 0), -1);
  EXPECT_EQ(toml_rtod_ex("1", nullptr, nullptr, 4), -1);
  EXPECT_STREQ(buf, "abc");
  // A null output does not stop the buffer from being filled.
  EXPECT_EQ(toml_rtod_ex("1", nullptr, buf, 4), 0);
  EXPECT_STREQ(buf, "1");
}

TEST(FloatConverter, RangeErrorIsReportedThroughErrno) {
  double v;
  errno = EINVAL;
  EXPECT_EQ(toml_rtod("1.5", &v), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(toml_rtod("1e-400", &v), -1);
  EXPECT_EQ(errno, ERANGE);
  // errno still holds ERANGE from the call above, so this also shows that it is cleared. Some C
  // libraries set ERANGE for a subnormal result of strtod, which the converter must not pass on.
  EXPECT_EQ(toml_rtod("5e-324", &v), 0);
  EXPECT_EQ(errno, 0) << "a subnormal result is no range error";
  EXPECT_EQ(toml_rtod("1e309", &v), -1);
  EXPECT_EQ(errno, ERANGE);
}

// The float counterpart of the integer comparison, extended to the scratch buffer. The general
// path takes its buffer as an argument, so here it gets a local one of 100 bytes to stand beside
// toml_rtod.
TEST(FloatConverter, TheQuickPathGivesTheGeneralPathsVerdictOutputAndErrno) {
  for (const std::string& t : float_texts()) {
    SCOPED_TRACE(t);
    double quick = 7.25, general = 7.25;
    char general_buf[100];
    errno = EINVAL;
    int rc = toml_rtod(t.c_str(), &quick);
    int quick_errno = errno;
    errno = EINVAL;
    EXPECT_EQ(rc, toml::internal::rtod_general(t.c_str(), &general, general_buf,
                                               sizeof general_buf));
    EXPECT_EQ(quick_errno, errno);
    // Compared as bits, so that the sign of a zero and the sign and payload of a NaN must agree
    // too.
    EXPECT_EQ(bits_of(quick), bits_of(general));
    EXPECT_EQ(toml_rtod(t.c_str(), nullptr), rc);
    // With the caller's buffer, of each size: the same bytes in it too.
    for (int buflen : {1, 2, 5, 11, 20, 99, 100}) {
      SCOPED_TRACE(buflen);
      char quick_buf[100], again_buf[100];
      // Both buffers get the same filler so that all 100 bytes can be compared afterwards,
      // including those behind the terminator and behind buflen.
      std::memset(quick_buf, 'x', sizeof quick_buf);
      std::memset(again_buf, 'x', sizeof again_buf);
      double a = 7.25, b = 7.25;
      errno = EINVAL;
      int quick_rc = toml_rtod_ex(t.c_str(), &a, quick_buf, buflen);
      quick_errno = errno;
      errno = EINVAL;
      EXPECT_EQ(quick_rc, toml::internal::rtod_general(t.c_str(), &b, again_buf, buflen));
      EXPECT_EQ(quick_errno, errno);
      EXPECT_EQ(bits_of(a), bits_of(b));
      // The whole array is compared, not just the text, so even what a failed call leaves behind
      // must be the same.
      EXPECT_EQ(std::memcmp(quick_buf, again_buf, sizeof quick_buf), 0);
    }
  }
}

// ---- Timestamps ---------------------------------------------------------

TEST(TimestampConverter, ReadsDatesAndClocksAsTheReaderScansThem) {
  // Every cut of each form, and each byte of it replaced by a digit, a
  // separator of the other kind or a letter.
  std::vector<std::string> texts;
  // The cuts run from the empty text to the whole form. "07:32" alone gives 6 cuts and 5 * 5 = 25
  // replacements. Where a byte is replaced by itself the form merely appears again.
  for (std::string form : {"1979-05-27T07:32:00.999Z", "07:32:00Z", "07:32Z", "07:32"}) {
    for (size_t cut = 0; cut <= form.size(); cut++)
      texts.push_back(form.substr(0, cut));
    for (size_t i = 0; i < form.size(); i++)
      for (char c : {'0', '9', '-', ':', 'x'}) {
        std::string t = form;
        t[i] = c;
        texts.push_back(t);
      }
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    int y = 0, mo = 0, d = 0, y2 = 0, mo2 = 0, d2 = 0;
    // read_date answers with a bool and scan_date with 0 for success, hence the comparison with 0.
    bool date = toml::internal::read_date(t.c_str(), &y, &mo, &d);
    EXPECT_EQ(date, toml::internal::scan_date(t.c_str(), &y2, &mo2, &d2) == 0);
    // The parts of a date are compared when it was read; after a refusal the two may leave
    // different values.
    if (date) {
      EXPECT_EQ(y, y2);
      EXPECT_EQ(mo, mo2);
      EXPECT_EQ(d, d2);
    }
    // The parts of a clock are compared after a refusal as well. The start value of -5 shows a
    // part that one function stored and the other did not.
    int h = -5, mi = -5, sec = -5, h2 = -5, mi2 = -5, sec2 = -5;
    EXPECT_EQ(toml::internal::read_clock(t.c_str(), &h, &mi, &sec),
              toml::internal::scan_clock(t.c_str(), &h2, &mi2, &sec2));
    EXPECT_EQ(h, h2);
    EXPECT_EQ(mi, mi2);
    EXPECT_EQ(sec, sec2);
  }
}

namespace {

// The present parts of a record, e.g. "date=1979-05-27 time=07:32:00
// ms=999 z=-07:00"; "BAD" when a set pointer leaves the record's store or a
// part is half present.
std::string describe(const toml_timestamp& ts) {
  // Presence is told by the record's pointers and values are read from its store, so both have to
  // be right for the expected text to come out.
  const auto& st = ts.store;
  bool date = ts.year && ts.month && ts.day;
  bool time = ts.hour && ts.minute && ts.second;
  // Year, month and day are present together or not at all, and so are hour, minute and second.
  // Milliseconds and a zone need a time beside them.
  if ((ts.year || ts.month || ts.day) && !date) return "BAD";
  if ((ts.hour || ts.minute || ts.second) && !time) return "BAD";
  if ((ts.millisec || ts.z) && !time) return "BAD";
  // The pointers must lead into this very record. A copy made with plain assignment still points
  // into its source and gives "BAD". The zone is an array in the store, so it is compared without
  // taking an address.
  if ((date && (ts.year != &st.year || ts.month != &st.month || ts.day != &st.day)) ||
      (time &&
       (ts.hour != &st.hour || ts.minute != &st.minute || ts.second != &st.second)) ||
      (ts.millisec && ts.millisec != &st.millisec) || (ts.z && ts.z != st.z))
    return "BAD";
  // Zero-padded decimal of width w.
  auto num = [](int v, int w) {
    // The subtraction is unsigned and would wrap for a number wider than w, so it is done only
    // when the number is shorter: 7 in width 2 gives "07", 1979 in width 4 gets no zeros.
    std::string d = std::to_string(v);
    return std::string(d.size() < static_cast<size_t>(w) ? w - d.size() : 0, '0') + d;
  };
  std::string out;
  auto add = [&out](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  if (date)
    add("date=" + num(st.year, 4) + "-" + num(st.month, 2) + "-" + num(st.day, 2));
  if (time)
    add("time=" + num(st.hour, 2) + ":" + num(st.minute, 2) + ":" + num(st.second, 2));
  if (ts.millisec) add("ms=" + std::to_string(st.millisec));
  if (ts.z) add(std::string("z=") + st.z);
  return out;
}

} // namespace

TEST(TimestampConverter, FillsThePresentParts) {
  struct row {
    const char* text;
    const char* parts;
  };
  // Further digits of a fraction are cut off, not rounded: ".9999" gives 999, ".05" gives 50 and a
  // bare point gives 0. The shape is checked and the ranges are not, so month 13 and 24:60:61
  // pass. A lower-case zone letter is stored as "Z".
  const row rows[] = {
      {"1979-05-27", "date=1979-05-27"},
      {"1979-05-27T07:32:00", "date=1979-05-27 time=07:32:00"},
      {"1979-05-27 07:32:00", "date=1979-05-27 time=07:32:00"},
      // A lower-case separator is accepted like a lower-case zone letter.
      {"1979-05-27t07:32:00", "date=1979-05-27 time=07:32:00"},
      {"1979-05-27T00:32:00.999999-07:00",
       "date=1979-05-27 time=00:32:00 ms=999 z=-07:00"},
      {"1979-05-27T07:32:00Z", "date=1979-05-27 time=07:32:00 z=Z"},
      {"1979-05-27T07:32:00z", "date=1979-05-27 time=07:32:00 z=Z"},
      {"1979-05-27t07:32:00z", "date=1979-05-27 time=07:32:00 z=Z"},
      {"1979-05-27T07:32:00+05", "date=1979-05-27 time=07:32:00 z=+05"},
      {"1979-05-27T07:32:00+99:99", "date=1979-05-27 time=07:32:00 z=+99:99"},
      {"07:32:00", "time=07:32:00"},
      {"07:32:00.", "time=07:32:00 ms=0"},
      {"07:32:00.5", "time=07:32:00 ms=500"},
      {"07:32:00.05", "time=07:32:00 ms=50"},
      {"07:32:00.123", "time=07:32:00 ms=123"},
      {"07:32:00.9999", "time=07:32:00 ms=999"},
      {"07:32:00.5Z", "time=07:32:00 ms=500 z=Z"},
      {"07:32:00-00:00", "time=07:32:00 z=-00:00"},
      // Seconds left out read as 0 and are present.
      {"07:32", "time=07:32:00"},
      {"1979-05-27T07:32Z", "date=1979-05-27 time=07:32:00 z=Z"},
      {"1979-05-27 07:32", "date=1979-05-27 time=07:32:00"},
      {"1979-05-27t07:32-07:00", "date=1979-05-27 time=07:32:00 z=-07:00"},
      {"1979-13-45", "date=1979-13-45"},
      {"24:60:61", "time=24:60:61"},
      {"", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    toml_timestamp ts;
    // With this filler the pointers are not null, so a part the converter failed to clear would
    // make describe return "BAD".
    std::memset(&ts, 0x5A, sizeof ts); // cleared by the converter
    ASSERT_EQ(toml_rtots(r.text, &ts), 0);
    EXPECT_EQ(describe(ts), r.parts);
  }
}

TEST(TimestampConverter, RefusesMalformedTexts) {
  // Near misses of the accepted forms: a fraction without seconds, an offset without its colon or
  // with one digit missing, a zone behind a date alone, and bytes left over after a complete
  // value.
  const char* const texts[] = {
      "07:3",
      "7:32",
      "07:32:",
      "07:32:0",
      "07:32.5",
      "07:32 ",
      "1979-05-27T07:3",
      "1979-05-27T07:32.5Z",
      "7:32:00",
      "1979-5-27",
      "1979-05-27T",
      "1979-05-27 ",
      "1979-05-27x07:32:00",
      "1979-05-27Z",
      "1979-05-27T7:32:00",
      "1979-05-27T07:32:00+0530",
      "1979-05-27T07:32:00Zx",
      "1979-05-27T07:32:00+5",
      "1979-05-27T07:32:00+05:",
      "1979-05-27T07:32:00+05:3",
      "1979-05-27T07:32:00-07:00x",
      "1979-05-27T07:32:00 Z",
      "07:32:00 ",
      "07:32:00.5 ",
      "07:32:00x",
      "07:32:00.5X",
      "abc",
      "true",
      "42",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    toml_timestamp ts;
    EXPECT_EQ(toml_rtots(t, &ts), -1);
  }
}

TEST(TimestampConverter, ClearsTheRecordUnlessTheTextIsNull) {
  toml_timestamp ts;
  std::memset(&ts, 0x5A, sizeof ts);
  toml_timestamp before = ts;
  // A null text is refused before the record is cleared, so its bytes stay exactly as they were.
  EXPECT_EQ(toml_rtots(nullptr, &ts), -1);
  EXPECT_EQ(std::memcmp(&ts, &before, sizeof ts), 0);
  EXPECT_EQ(toml_rtots("1979-05-27", nullptr), -1);

  // Any other refused text clears the record, so no part of the earlier contents can be taken for
  // a result.
  EXPECT_EQ(toml_rtots("abc", &ts), -1);
  EXPECT_EQ(describe(ts), "");
  // describe does not look at the zone's bytes when its pointer is null, so the store is checked
  // directly.
  EXPECT_EQ(ts.store.z[0], 0);

  ASSERT_EQ(toml_rtots("07:32:00", &ts), 0);
  EXPECT_EQ(ts.store.year, 0) << "absent parts stay cleared";
  EXPECT_EQ(ts.store.millisec, 0);
}

// A timestamp filled part by part for a setter, each part in its own
// store, as the writer then gives it; a copy points into its own store.
TEST(TimestampParts, FillTheRecordForASetter) {
  // -1 in the first element of date or time means that the setter is not called at all. The
  // elements left out of such a row become 0 and are not read.
  struct row {
    int date[3]; // year, month, day; year -1 for none
    int time[4]; // hour, minute, second, millisec; hour -1 for none
    const char* zone;
    const char* text; // as toml_format_timestamp writes it; null: refused
  };
  // Seconds of -1 are left out of the text, and the milliseconds go with them: {7, 32, -1, 5} is
  // written "07:32". The writer checks what toml_rtots lets through, so month 13 is refused here,
  // as is a zone with neither date nor time.
  const row rows[] = {
      {{1979, 5, 27}, {-1}, nullptr, "1979-05-27"},
      {{-1}, {7, 32, 0, -1}, nullptr, "07:32:00"},
      {{-1}, {7, 32, -1, -1}, nullptr, "07:32"},
      {{-1}, {7, 32, -1, 5}, nullptr, "07:32"},
      {{1979, 5, 27}, {7, 32, 0, 999}, nullptr, "1979-05-27T07:32:00.999"},
      {{1979, 5, 27}, {0, 32, 0, -1}, "Z", "1979-05-27T00:32:00Z"},
      {{1979, 5, 27}, {0, 32, 0, 7}, "-07:00", "1979-05-27T00:32:00.007-07:00"},
      {{1979, 13, 27}, {-1}, nullptr, nullptr},
      {{-1}, {-1}, "Z", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text ? r.text : "refused");
    toml_timestamp ts;
    // The record starts uninitialised, and the setters below run only for the parts a row has.
    // Clearing it first makes the others read as absent.
    toml_timestamp_clear(&ts);
    if (r.date[0] >= 0) toml_timestamp_set_date(&ts, r.date[0], r.date[1], r.date[2]);
    if (r.time[0] >= 0)
      toml_timestamp_set_time(&ts, r.time[0], r.time[1], r.time[2], r.time[3]);
    if (r.zone) {
      ASSERT_EQ(toml_timestamp_set_zone(&ts, r.zone), 0);
    }
    // A copy made with = points into the first record; one made by
    // toml_timestamp_copy into its own, and outlives the first.
    toml_timestamp copy;
    {
      // The pointers of this record lead into the store of ts, so toml_timestamp_copy must read
      // the parts through them and then point the copy at its own store.
      toml_timestamp first = ts;
      toml_timestamp_copy(&copy, &first);
      // Overwritten before its scope ends, so a copy that still pointed into it would be written
      // wrongly below.
      std::memset(&first, 0x55, sizeof first);
    }
    // The original and its copy must give the same text or the same refusal.
    for (const toml_timestamp* t : {&ts, &copy}) {
      char buf[80];
      int rc = toml_format_timestamp(t, buf);
      if (r.text) {
        EXPECT_EQ(rc, 0);
        EXPECT_STREQ(buf, r.text);
      } else {
        EXPECT_EQ(rc, -1);
        // A refusal leaves an empty string in the buffer and not a half-written timestamp.
        EXPECT_STREQ(buf, "");
      }
    }
  }
  toml_timestamp ts;
  toml_timestamp_clear(&ts);
  // A zone that is refused leaves the record without one.
  EXPECT_EQ(toml_timestamp_set_zone(&ts, "+05:00:00:00"), -1);
  EXPECT_EQ(ts.z, nullptr);
  EXPECT_EQ(toml_timestamp_set_zone(&ts, "+05"), 0);
  EXPECT_STREQ(ts.z, "+05");
  // An empty zone succeeds and takes away the one set just before.
  EXPECT_EQ(toml_timestamp_set_zone(&ts, ""), 0);
  EXPECT_EQ(ts.z, nullptr);
}

// A block the library handed out goes to the release hook in use, however
// the hooks were set.
TEST(Release, GivesABlockToTheHookInUse) {
  using test_support::alloc_recorder;
  // Must be in place before the block is handed out, so that it sees both the allocation and the
  // release.
  alloc_recorder rec;
  size_t n = 0;
  char* s = toml_format_string("x", 1, &n, nullptr);
  // Stops the test here on failure, as the counts below would mean nothing without a block.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rec.live_blocks(), 1u);
  toml_release(s);
  // Releasing null must do nothing: the counts below stay at no live blocks and no bad releases.
  toml_release(nullptr);
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
}

// All nine digits of a fraction, beside the three that toml_rtots keeps.
TEST(TimestampParts, TheFractionInNanoseconds) {
  struct row {
    const char* text;
    int rc, ns;
  };
  // The digits fill up from the left to nine places: ".5" is 500000000 and ".000001" is 1000.
  // Digits after the ninth are cut off, and a text without a fraction, even a date alone, gives 0.
  const row rows[] = {
      {"07:32:00", 0, 0},
      {"07:32", 0, 0},
      {"1979-05-27", 0, 0},
      {"07:32:00.5", 0, 500000000},
      {"07:32:00.123456789", 0, 123456789},
      {"07:32:00.1234567891234", 0, 123456789},
      {"1979-05-27T00:32:00.000001Z", 0, 1000},
      {"1979-05-27 07:32:00.999999-07:00", 0, 999999000},
      {"not a time", -1, 0},
      {nullptr, -1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text ? r.text : "null");
    // A start value that no row expects, so a result of 0 must really have been stored.
    int ns = -7;
    EXPECT_EQ(toml_rtots_nanosec(r.text, &ns), r.rc);
    // After a refusal just the verdict is checked, so the ns of those rows is not used.
    if (r.rc == 0) {
      EXPECT_EQ(ns, r.ns);
    }
  }
}
