// errors.h - every fixed message that a parse writes, in one table with the
// code that each is reported with (errors.cpp). A site names its message;
// the text and the code cannot disagree between two sites. The messages
// with parts filled in (what was expected and found, the memory limit, the
// site of an allocation) are written by their own routines in lexer.cpp.
#ifndef TOML_ERRORS_H
#define TOML_ERRORS_H

#include "toml.h"

#include <cstdint>

namespace toml::internal {

enum class parse_message : uint8_t {
  // tokens
  unterminated_quote,
  unterminated_squote,
  unterminated_triple_dquote,
  unterminated_triple_squote,
  bad_escape,
  expect_hex,
  more_hex,
  token_too_long,
  lone_carriage_return,
  // structure
  syntax_error,
  missing_equal,
  extra_after_value,
  expect_string,
  invalid_key,
  invalid_or_missing_key,
  expects_double_bracket,
  extra_after_header,
  newline_in_inline_table,
  trailing_comma_in_inline_table,
  // keys and tables
  bad_key,
  key_exists,
  cannot_insert,
  array_mismatch,
  multiline_key,
  dotted_extends_header_table,
  inline_defines_header_table,
  header_extends_inline_table,
  header_extends_static_array,
  // limits
  nesting_too_deep,
  table_path_too_deep,
};

struct message_entry {
  toml_error_code code;
  const char* text;
};

// The text and code of m.
const message_entry& message_of(parse_message m);

} // namespace toml::internal

#endif // TOML_ERRORS_H
