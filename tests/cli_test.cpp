// The programs' shared helpers in cli/ that work without a process.
#include "plain_string.h"
#include "toml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

// The shortcut must agree with toml_rtos wherever it answers, and decline
// everything else.
TEST(CliPlainString, AgreesWithTheDecoderOrDeclines) {
  struct plain_case {
    const char* raw;
    bool plain;
  };
  const plain_case cases[] = {
      {"\"abc\"", true},       {"'a\\b'", true},
      {"\"\"", true},          {"''", true},
      {"\"tab\there\"", true}, {"\"caf\xC3\xA9\"", true},
      {"\"a\\tb\"", false},    {"\"\"\"abc\"\"\"", false},
      {"'''abc'''", false},    {"\"a\x01\"", false},
      {"\"a\x1F\"", false},    {"'a\x7F'", false},
      {"\"abc'", false},       {"\"", false},
      {"abc", false},          {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw ? c.raw : "NULL");
    std::string_view content = "untouched";
    ASSERT_EQ(toml_cli::plain_string(c.raw, &content), c.plain);
    char* decoded = nullptr;
    if (!c.plain) {
      EXPECT_EQ(content, "untouched");
      continue;
    }
    ASSERT_EQ(toml_rtos(c.raw, &decoded), 0);
    EXPECT_EQ(content, std::string_view(decoded));
    free(decoded);
  }
}
