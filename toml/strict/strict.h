// strict.h - the checks of strict mode: whether a scalar's raw text, a
// comment or a span of text is what TOML itself allows.
//
// The lenient default keeps raw texts and judges them only when they are
// converted; strict mode calls these at parse time on every token, so that
// an invalid document is refused with the position of its first offending
// byte. Each check is a pure function of its text: no allocation, no
// message buffer, no parse context.
#ifndef TOML_STRICT_H
#define TOML_STRICT_H

#include <cstdint>
#include <string_view>

namespace toml::internal {

// The TOML version a strict parse holds a document to.
enum class toml_version : int32_t {
  v1_0 = 10,
  v1_1 = 11,
};

// Where and why a check refused its text: the offset of the first
// offending byte from the start of the text checked, and a static message
// without a line number, such as "invalid escape in string".
struct strict_fault {
  int32_t offset;
  const char* message;
};

// A scalar value as written (the raw text the tree stores: a string with
// its quotes, an integer, float, boolean, date, time or date-time). 0 when
// TOML allows it in that version, else -1 with *fault set.
int strict_check_scalar(std::string_view raw, toml_version version, strict_fault* fault);

// The text of a comment from its '#' up to, not including, its line break
// (the CR of a CR LF break belongs to the break; any other CR is refused).
// 0 when TOML allows it (the same in 1.0 and 1.1), else -1 with *fault set.
int strict_check_comment(std::string_view text, strict_fault* fault);

// Whether text is well-formed UTF-8 as RFC 3629 defines it (no overlong
// forms, no surrogates, nothing above U+10FFFF). 0, or -1 with *fault at the
// first byte of the first bad sequence.
int strict_check_utf8(std::string_view text, strict_fault* fault);

} // namespace toml::internal

#endif // TOML_STRICT_H
