// decode.h - characters and string decoding, shared by the parser and the
// converters (strings.cpp).
#ifndef TOML_DECODE_H
#define TOML_DECODE_H

#include <cstdint>

namespace toml::internal {

// ---- Characters ---------------------------------------------------------

// An ASCII digit, whatever the locale.
constexpr bool is_digit(char c) {
  return '0' <= c && c <= '9';
}

// Value of c as an ASCII digit of base (2 to 36), or -1.
constexpr int digit_value(char c, int base) {
  int v = 99;
  if (is_digit(c))
    v = c - '0';
  else if ('a' <= c && c <= 'z')
    v = c - 'a' + 10;
  else if ('A' <= c && c <= 'Z')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

// Why a string decoder refused its content.
enum class decode_error : int32_t {
  none = 0,
  out_of_memory = 1, // the allocation hook refused a block
  bad_content = 2,   // a refused byte or a malformed escape
};

// What a string decoder gives back.
struct decoded {
  char* text;         // a new NUL-terminated block the caller owns, or null
  int32_t len;        // bytes before the terminating NUL; more than strlen(text)
                      // when an escape wrote U+0000
  decode_error error; // none exactly when text is set
};

// Decode basic / literal string content [src, src+srclen). On failure text
// is null and a message is in errbuf (bounded; nothing written when errbufsz
// is 0 or errbuf is null).
decoded norm_basic_str(const char* src, int32_t srclen, int multiline, char* errbuf,
                       int errbufsz);
decoded norm_lit_str(const char* src, int32_t srclen, int multiline, char* errbuf,
                     int errbufsz);

// The control-character rule of both decoders: 0x00-0x08, 0x0A-0x1F and
// 0x7F are refused, except CR and LF in multi-line content.
constexpr bool is_refused_control(unsigned char c, int multiline) {
  if (c == '\t') return false;
  if (multiline && (c == '\r' || c == '\n')) return false;
  return c < 0x20 || c == 0x7F;
}

} // namespace toml::internal

#endif // TOML_DECODE_H
