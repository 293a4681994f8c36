// The converters under a process locale whose decimal point is a comma, as
// a program that calls setlocale(LC_ALL, "") in Germany would run them.
#include "toml.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Puts the whole process into a comma locale before each test and back to "C" afterwards, so the
// toml converters run while strtod itself reads commas. One test covers floats, the other
// integers, timestamps and strings. Without the locale installed, both skip rather than fail.
class CommaLocale : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
      GTEST_SKIP() << "locale de_DE.UTF-8 is not available here; "
                      "scripts/setup.sh generates it";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // The C library itself now reads a comma, and stops at the point.
    ASSERT_EQ(std::strtod("3,5", nullptr), 3.5);
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

} // namespace

TEST_F(CommaLocale, FloatsStillUseTheFullStop) {
  struct row {
    const char* text;
    int rc;
    double value;
  };
  const row rows[] = {
      {"3.14", 0, 3.14},           {"-2.5E-3", 0, -2.5e-3}, {"1_000.5", 0, 1000.5},
      {"6.626e-34", 0, 6.626e-34}, {"-inf", 0, -HUGE_VAL},  {"1e400", -1, HUGE_VAL},
      {"3,14", -1, 3.0},           {"42", 0, 42.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    // No row expects 7.25, so a call that leaves v unwritten fails. Rejected text must store a
    // value too: "3,14" returns -1 yet leaves 3.0, the part before the comma.
    double v = 7.25;
    EXPECT_EQ(toml_rtod(r.text, &v), r.rc);
    EXPECT_EQ(v, r.value);
  }
  double v = 0;
  EXPECT_EQ(toml_rtod("nan", &v), 0);
  EXPECT_TRUE(std::isnan(v));

  char buf[32];
  // The buffer receives the number's text with the underscore dropped and the plus sign kept.
  ASSERT_EQ(toml_rtod_ex("+1_000.25", &v, buf, sizeof buf), 0);
  EXPECT_EQ(v, 1000.25);
  EXPECT_STREQ(buf, "+1000.25");
}

TEST_F(CommaLocale, IntegersTimestampsAndStringsAreUnchanged) {
  int64_t i = 0;
  EXPECT_EQ(toml_rtoi("1_000", &i), 0);
  EXPECT_EQ(i, 1000);
  EXPECT_EQ(toml_rtoi("-0x1A", &i), 0);
  EXPECT_EQ(i, -26);
  // i holds -26 here, so reading 3 afterwards proves the failed call wrote it.
  EXPECT_EQ(toml_rtoi("3.14", &i), -1);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(toml_rtoi("3,14", &i), -1);
  EXPECT_EQ(i, 3);

  toml_timestamp ts;
  ASSERT_EQ(toml_rtots("1979-05-27T07:32:00.5Z", &ts), 0);
  ASSERT_NE(ts.millisec, nullptr);
  // The fraction .5 is half a second, hence 500.
  EXPECT_EQ(*ts.millisec, 500);

  char* s = nullptr;
  ASSERT_EQ(toml_rtos("\"caf\\u00E9 \xC3\xA4\"", &s), 0);
  EXPECT_STREQ(s, "caf\xC3\xA9 \xC3\xA4");
  std::free(s);
}
