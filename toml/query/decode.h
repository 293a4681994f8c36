// decode.h - characters and string decoding, shared by the parser and the
// converters (strings.cpp).
#ifndef TOML_DECODE_H
#define TOML_DECODE_H

#include <cstddef>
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

// The letter of the two forms that most arrays hold, known from the form
// alone: a plain decimal integer of at most 18 digits (which always fits in
// 64 bits) is 'i', and digits, a point and digits (17 digits at most, no
// leading zero) are 'd', as the converters would find. 0 for anything else.
inline int plain_number_letter(const char* raw) {
  const char* p = raw;
  if (*p == '+' || *p == '-') p++;
  const char* digits = p;
  while (is_digit(*p))
    p++;
  size_t whole = static_cast<size_t>(p - digits);
  if (whole == 0 || (digits[0] == '0' && whole > 1)) return 0;
  if (*p == 0) return whole <= 18 ? 'i' : 0;
  if (*p != '.') return 0;
  const char* fraction = ++p;
  while (is_digit(*p))
    p++;
  size_t frac = static_cast<size_t>(p - fraction);
  return frac > 0 && *p == 0 && whole + frac <= 17 ? 'd' : 0;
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

// Bytes of the one block a decoder takes for content of srclen bytes: the
// content and the NUL. Decoding never writes more than it reads:
//   byte                 1 -> 1       \xHH        4 -> 1..2 (below U+0100)
//   \b \t \n \f \r \e    2 -> 1       \uXXXX      6 -> 1..3 (up to U+FFFF)
//   \" \\                2 -> 1       \UXXXXXXXX 10 -> 1..6
//   line-ending \        2 or more -> 0
// so the decoded length is at most srclen, whatever the content. A negative
// length reads nothing.
constexpr size_t decoded_size(int32_t srclen) {
  return static_cast<size_t>(srclen > 0 ? srclen : 0) + 1;
}
static_assert(decoded_size(INT32_MAX) == size_t{INT32_MAX} + 1);

// Decode basic / literal string content [src, src+srclen) into one block of
// decoded_size(srclen) bytes. On failure text is null and a message is in
// errbuf (bounded; nothing written when errbufsz is 0 or errbuf is null).
decoded norm_basic_str(const char* src, int32_t srclen, int multiline, char* errbuf,
                       int errbufsz);
decoded norm_lit_str(const char* src, int32_t srclen, int multiline, char* errbuf,
                     int errbufsz);

// Decode the raw text of a string value (any of the four forms, quotes
// included), as toml_rtos does, telling a malformed text from a lack of
// memory.
decoded decode_raw_string(const char* s);

// The general paths of toml_rtoi and toml_rtod_ex, which read every form.
// Those two take the common forms by a shorter way, with the same verdict,
// output and errno; the tests compare the two ways.
int rtoi_general(const char* s, int64_t* ret);
int rtod_general(const char* s, double* ret, char* buf, int buflen);

// The dates and times of toml_rtots, read in one pass: "YYYY-MM-DD" at the
// start of text (true with the outputs written), and "HH:MM:SS" or "HH:MM"
// not followed by a colon (second then 0), the bytes read (8 or 5) with the
// outputs written, or -1 with them untouched. No range checks; the same
// forms as the reader's scan_date and scan_clock.
bool read_date(const char* text, int* year, int* month, int* day);
int read_clock(const char* text, int* hour, int* minute, int* second);

// toml_rtots's verdict on text without its record: 0 where it refuses the
// text, else the parts it would set: 'D' a date alone, 't' no date (a time,
// or the empty text), 'T' a date and a time, 'Z' those and a zone.
int timestamp_form(const char* text);

// The control-character rule of both decoders: 0x00-0x08, 0x0A-0x1F and
// 0x7F are refused, except CR and LF in multi-line content.
constexpr bool is_refused_control(unsigned char c, int multiline) {
  if (c == '\t') return false;
  if (multiline && (c == '\r' || c == '\n')) return false;
  return c < 0x20 || c == 0x7F;
}

} // namespace toml::internal

#endif // TOML_DECODE_H
