// errors.cpp - the table of the parse's fixed messages (errors.h). The
// texts are those that toml.h lists; each is written after "line N: ".
#include "errors.h"

namespace toml::internal {

namespace {

// Puts its argument in quotes exactly as written, since # stops macro expansion. Used directly on
// TOML_MAX_NESTING it would give that name, not the limit.
#define TOML_STR2(x) #x
// The extra call lets a macro argument expand before it is quoted, so the limit messages follow
// the macros they quote. The resulting literal joins its neighbours at compile time.
#define TOML_STR(x) TOML_STR2(x)

// Indexed by the value of parse_message, so row order must match the enum: key_exists is 20 and
// finds its code and text in the 21st row. Texts carry no "line N: ", because fail_at writes it.
constexpr message_entry messages[] = {
    // tokens
    {TOML_ERR_SYNTAX, "unterminated quote"},
    {TOML_ERR_SYNTAX, "unterminated s-quote"},
    {TOML_ERR_SYNTAX, "unterminated triple-d-quote"},
    {TOML_ERR_SYNTAX, "unterminated triple-s-quote"},
    {TOML_ERR_SYNTAX, "bad escape char"},
    {TOML_ERR_SYNTAX, "expect hex char"},
    {TOML_ERR_SYNTAX, "expected more hex char"},
    {TOML_ERR_SYNTAX, "token too long"},
    {TOML_ERR_SYNTAX, "carriage return without line feed"},
    // structure
    {TOML_ERR_SYNTAX, "syntax error"},
    {TOML_ERR_SYNTAX, "missing ="},
    {TOML_ERR_SYNTAX, "extra chars after value"},
    {TOML_ERR_SYNTAX, "expect a string"},
    {TOML_ERR_SYNTAX, "invalid key"},
    {TOML_ERR_SYNTAX, "invalid or missing key"},
    {TOML_ERR_SYNTAX, "expects ]]"},
    {TOML_ERR_SYNTAX, "extra chars after ] or ]]"},
    {TOML_ERR_SYNTAX, "newline not allowed in inline table"},
    {TOML_ERR_SYNTAX, "trailing comma not allowed in inline table"},
    // keys and tables
    {TOML_ERR_BAD_KEY, "bad key"},
    {TOML_ERR_DUPLICATE_KEY, "key exists"},
    {TOML_ERR_DUPLICATE_KEY, "cannot insert new entry into existing table"},
    {TOML_ERR_DUPLICATE_KEY, "array mismatch"},
    {TOML_ERR_BAD_KEY, "multi-line string not allowed as a key"},
    {TOML_ERR_DUPLICATE_KEY, "dotted keys cannot extend a table created by a header"},
    {TOML_ERR_DUPLICATE_KEY, "an inline table cannot define a table created by a header"},
    {TOML_ERR_DUPLICATE_KEY, "a header cannot extend an inline table"},
    {TOML_ERR_DUPLICATE_KEY,
     "a header cannot extend an array of tables written as a value"},
    // limits
    {TOML_ERR_NESTING,
     "nesting too deep; max allowed is " TOML_STR(TOML_MAX_NESTING) "."},
    {TOML_ERR_NESTING,
     "table path is too deep; max allowed is " TOML_STR(TOML_MAX_TABLE_PATH) "."},
};

// Compares counts only: table_path_too_deep is 29, so 30 rows are required. Two swapped rows still
// compile and would report each other's text. A message added after table_path_too_deep must be
// named here instead.
static_assert(sizeof messages / sizeof messages[0] ==
                  static_cast<size_t>(parse_message::table_path_too_deep) + 1,
              "one entry per message, in the order of parse_message");

} // namespace

// No range check: m must be a declared enumerator. The reference is to static storage, so fail can
// pass the text on without copying it.
const message_entry& message_of(parse_message m) {
  return messages[static_cast<size_t>(m)];
}

} // namespace toml::internal
