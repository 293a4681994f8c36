// A small JSON (RFC 8259) reader for the tests: one text into a tree of
// values, objects keeping their members in order. Strings are decoded to
// UTF-8, \u escapes and surrogate pairs included; numbers keep their text.
#ifndef TOML_TEST_JSON_READER_H
#define TOML_TEST_JSON_READER_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct json_value {
  enum class kind { null, boolean, number, string, array, object };
  kind k = kind::null;
  bool b = false;
  std::string text;              // a string's bytes, or a number as written
  std::vector<json_value> items; // array elements
  std::vector<std::pair<std::string, json_value>> members; // object members

  // The member named key of an object, or null.
  const json_value* find(std::string_view key) const;
};

// Reads text as exactly one JSON value with optional white space around it.
// true and the tree in *out, or false with a short reason and its byte
// offset in *error. A lone surrogate escape is refused.
bool read_json(std::string_view text, json_value* out, std::string* error);

} // namespace test_support

#endif
