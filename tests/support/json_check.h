// A strict JSON (RFC 8259) checker for the tests: says whether a text is
// exactly one JSON value, with optional white space around it, and if not,
// where and why it is refused.
#ifndef TOML_TEST_JSON_CHECK_H
#define TOML_TEST_JSON_CHECK_H

#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

struct json_verdict {
  bool ok = false;
  size_t offset = 0; // byte where the text was refused
  std::string why;   // empty when ok
};

// Checks text against the JSON grammar. Strings must be well-formed UTF-8
// (no overlong forms, surrogates or code points above U+10FFFF) unless
// utf8 is false, in which case bytes from 0x80 up pass unchecked. Escapes
// \uXXXX are checked for form only. Nesting deeper than 10000 is refused.
json_verdict check_json(std::string_view text, bool utf8 = true);

// True when check_json accepts text.
inline bool is_json(std::string_view text, bool utf8 = true) {
  return check_json(text, utf8).ok;
}

} // namespace test_support

#endif
