// text_out.h - TOML text made in one block from the allocation hooks, and
// the quoting of keys and strings: for the writer and the editor.
#ifndef TOML_TEXT_OUT_H
#define TOML_TEXT_OUT_H

#include "scan.h"
#include "strict.h"
#include "tree.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace toml::internal {

// Whether the page that holds p is there already, as in a block that the
// hook hands out again: making the pages up to it would only walk them.
inline bool page_there(const void* p) {
#if defined(__linux__)
  unsigned char there = 0;
  auto page = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{4095};
  return mincore(reinterpret_cast<void*>(page), 1, &there) == 0 && (there & 1);
#else
  (void)p;
  return true;
#endif
}

// A growing text in one block from the hooks; the NUL after it is kept in
// room but written only by release().
class text_buffer {
public:
  text_buffer() = default;
  text_buffer(const text_buffer&) = delete;
  text_buffer& operator=(const text_buffer&) = delete;
  ~text_buffer() { ppfree(data_); }

  [[nodiscard]] bool put(const char* p, size_t n) {
    if (n > room_ - len_ && !more_room(n)) return false;
    if (n) std::memcpy(data_ + len_, p, n);
    len_ += n;
    return true;
  }
  [[nodiscard]] bool put(std::string_view s) { return put(s.data(), s.size()); }
  [[nodiscard]] bool put(char c) { return put(&c, 1); }

  // Room for n more bytes, to be written from end() on and then counted
  // by advance(n); false when it cannot be had.
  [[nodiscard]] bool reserve(size_t n) { return n <= room_ - len_ || more_room(n); }
  char* end() { return data_ + len_; }
  void advance(size_t n) { len_ += n; }

  // The room of the text's first block, when its length can be guessed
  // beforehand, so that a text within the guess is never copied to grow:
  // at least 256 bytes, and only before the first byte is put.
  void first_room(size_t n) {
    if (!data_) first_ = n < 256 ? 256 : n;
  }

  // Have the pages of the block made just ahead of the text, step bytes
  // at a time (make_pages), rather than one fault each as the text reaches
  // them: for a long text written once, front to back. 0: never. Only
  // before the first byte is put.
  void pages_ahead(size_t step) {
    if (!data_) step_ = step;
  }

  size_t size() const { return len_; }
  std::string_view view() const { return {data_ ? data_ : "", len_}; }
  void truncate(size_t n) { len_ = n; }

  // The text, NUL-terminated, handed to the caller; the buffer is empty
  // after. Null when the room for the NUL cannot be had.
  char* release(size_t* len) {
    if (!put('\0')) return nullptr;
    *len = len_ - 1;
    char* p = data_;
    data_ = nullptr;
    len_ = cap_ = room_ = 0;
    return p;
  }

private:
  // Room for n more bytes past room_, the end of the room in use: the next
  // pages of the block made, or a larger block. Out of line, so that put
  // stays short enough to be inlined.
  [[gnu::noinline]] bool more_room(size_t n) {
    if (n > cap_ - len_ && !grow(n)) return false;
    if (step_ == 0) {
      room_ = cap_;
    } else {
      size_t to = std::min(cap_, std::max(len_ + n, room_ + std::min(step_, cap_)));
      if (!page_there(data_ + to - 1)) make_pages(data_ + room_, to - room_);
      room_ = to;
    }
    return true;
  }

  // Room for n more bytes: at least double, from the first room.
  bool grow(size_t n) {
    if (n > SIZE_MAX / 2 - len_) return false;
    size_t want = len_ + n;
    size_t cap = cap_ ? cap_ : first_;
    while (cap < want)
      cap *= 2;
    char* p = static_cast<char*>(ppmalloc(cap));
    if (!p) return false;
    if (len_) std::memcpy(p, data_, len_);
    ppfree(data_);
    data_ = p;
    cap_ = cap;
    room_ = len_; // the pages that the copy made; more_room goes on
    return true;
  }

  char* data_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
  size_t room_ = 0; // the room in use: the block, or its pages made so far
  size_t first_ = 256;
  size_t step_ = 0;
};

// Fill *err (when given) with code and message, the message cut to the
// record's room as every message of the library is.
inline void fill_error(toml_error* err, toml_error_code code, const char* message) {
  if (!err) return;
  err->code = code;
  size_t n = strnlen(message, sizeof err->message - 1);
  std::memcpy(err->message, message, n);
  err->message[n] = 0;
}

constexpr bool is_bare_key_char(unsigned char c) {
  return ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || ('0' <= c && c <= '9') ||
         c == '_' || c == '-';
}

inline bool is_utf8(std::string_view s) {
  // ASCII, 8 bytes at a time, needs no further look.
  size_t i = 0;
  uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8)
    high |= scan::word_at(s.data() + i);
  for (; i < s.size(); i++)
    high |= static_cast<unsigned char>(s[i]);
  strict_fault f;
  return (high & scan::byte_highs) == 0 || strict_check_utf8(s, &f) == 0;
}

// The bytes of a string's content that a TOML string cannot hold as they
// are, by table: in a basic string (escaped_in_basic) its quote, the
// backslash and the control bytes but the tab, and DEL; in a literal string
// (refused_in_literal) its quote and the same control bytes.
inline constexpr uint8_t escaped_in_basic = 1, refused_in_literal = 2;
struct string_byte_table {
  uint8_t bits[256];
  constexpr string_byte_table() : bits() {
    for (int c = 0; c < 0x20; c++)
      if (c != '\t') bits[c] = escaped_in_basic | refused_in_literal;
    bits[0x7F] = escaped_in_basic | refused_in_literal;
    bits[static_cast<unsigned char>('"')] = escaped_in_basic;
    bits[static_cast<unsigned char>('\\')] = escaped_in_basic;
    bits[static_cast<unsigned char>('\'')] = refused_in_literal;
  }
};
inline constexpr string_byte_table string_bytes{};

// Whether none of the 8 bytes of w is one that a basic string escapes (as
// string_bytes says): none below 0x20 (a tab too sends the word byte by
// byte), no DEL, no quote, no backslash.
inline bool stands_in_basic(uint64_t w) {
  return (scan::bytes_below(w, 0x20) | scan::bytes_equal_to(w, 0x7F) |
          scan::bytes_equal_to(w, '"') | scan::bytes_equal_to(w, '\\')) == 0;
}

// Whether none of the 8 bytes of w is one that either form of string cannot
// hold as it is: stands_in_basic, and no apostrophe.
inline bool stands_in_both(uint64_t w) {
  return stands_in_basic(w) && scan::bytes_equal_to(w, '\'') == 0;
}

// The escape of a byte in a basic string, or null when it stands as it is
// (a tab does; every other control byte and DEL do not).
inline const char* escape_of(unsigned char c, char (&hex)[7]) {
  switch (c) {
  case '"': return "\\\"";
  case '\\': return "\\\\";
  case '\b': return "\\b";
  case '\n': return "\\n";
  case '\f': return "\\f";
  case '\r': return "\\r";
  default: break;
  }
  if ((c < 0x20 && c != '\t') || c == 0x7F) {
    std::snprintf(hex, sizeof hex, "\\u%04X", c);
    return hex;
  }
  return nullptr;
}

// basic-string -> '"' { unescaped | escape } '"', for bytes s that are UTF-8.
inline bool put_basic_string(text_buffer& out, std::string_view s) {
  if (!out.put('"')) return false;
  size_t from = 0;
  char hex[7];
  for (size_t i = 0; i < s.size(); i++) {
    // Most content stands as it is, a word at a time.
    while (i + 8 <= s.size() && stands_in_basic(scan::word_at(s.data() + i)))
      i += 8;
    if (i == s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    if (!(string_bytes.bits[c] & escaped_in_basic)) continue;
    const char* esc = escape_of(c, hex);
    if (!out.put(s.substr(from, i - from)) || !out.put(esc)) return false;
    from = i + 1;
  }
  return out.put(s.substr(from)) && out.put('"');
}

// Whether key can be written bare: not empty, and every byte one of a bare
// key's (so ASCII, with no line break).
inline bool is_bare_key(std::string_view key) {
  bool bare = !key.empty();
  for (char c : key)
    bare &= is_bare_key_char(static_cast<unsigned char>(c));
  return bare;
}

// A key: bare when it can be (bare tells, as is_bare_key), else a basic
// string.
inline bool put_key(text_buffer& out, std::string_view key, bool bare) {
  return bare ? out.put(key) : put_basic_string(out, key);
}
inline bool put_key(text_buffer& out, std::string_view key) {
  return put_key(out, key, is_bare_key(key));
}

// The shortest string form of decoded content s (UTF-8): a literal string
// when the basic one would need an escape and a literal one can hold s,
// else a basic string.
bool put_string(text_buffer& out, std::string_view s);

// The fewest digits of d that read back to d, as a TOML float (inf, nan).
void float_text(double d, char (&buf)[40]);

// ts as a TOML date, time or date-time, a zone in full (+05:00).
void timestamp_text(const toml_timestamp& ts, char (&buf)[80]);

// What a TOML value text is, as strict mode reads it after "k = ".
enum class value_form { scalar, compound, several, invalid, no_memory };

// The form of text, a NUL-terminated value text, the blanks around it
// dropped (the value in *value when value is given); for invalid, why holds
// the parse's message without its line (one of "k = VALUE", whose number
// says nothing), or says that a comment or a line break follows the value.
value_form value_form_of(const char* text, char (&why)[200],
                         std::string_view* value = nullptr);

// The length of raw, a NUL-terminated raw text, when a quick read finds it
// of a form that TOML 1.1 takes as it stands, as strict_check_scalar would
// (a string whose escapes TOML 1.1 takes, a boolean, a decimal integer of
// at most 18 digits, a float far from the largest double, an integer with a
// radix prefix well within 64 bits, inf, nan, a date or a time); else
// not_quick, which says nothing.
inline constexpr size_t not_quick = SIZE_MAX;
size_t quick_scalar_length(const char* raw);

// The sizes that choose the paths of toml_write's text, so that a test
// reaches each at any length; 0 for either is toml_write's own choice.
struct write_sizes {
  // The first block's bytes (at least 256); toml_write guesses them from
  // the document's length.
  size_t first_room = 0;
  // The step in which the block's pages are made ahead of the text;
  // toml_write makes them for a long text only.
  size_t pages_ahead = 0;
};

// toml_write of tab with those sizes.
char* write_tree(const toml_table* tab, size_t* len, toml_error* err,
                 const write_sizes& sizes);

// The TOML texts of typed values, as the setters write them, put into out:
// each gives null, or its refusal ("no value", "value too large", "not
// UTF-8", "not a TOML date or time", or no_memory).
namespace value_texts {
inline constexpr char no_memory[] = "out of memory";
// A string of len bytes (UTF-8; s may be null when len is 0), quoted in its
// shortest form.
const char* string(const char* s, size_t len, text_buffer* out);
const char* integer(int64_t v, text_buffer* out);
// The fewest digits that read back to v.
const char* floating(double v, text_buffer* out);
const char* boolean(int v, text_buffer* out);
const char* timestamp(const toml_timestamp* ts, text_buffer* out);
// As above, into text (empty when refused).
const char* timestamp(const toml_timestamp* ts, char (&text)[80]);
} // namespace value_texts

} // namespace toml::internal

#endif // TOML_TEXT_OUT_H
