// strings.cpp - decoding of the four string forms, and UTF-8 encoding and
// decoding of single code points.
#include "internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace toml::internal {

namespace {

// The output of one decoding call: one block, sized once from the content
// (decoded_size), owned until handed to the caller and released on every
// other path. No step writes more than it reads, so what is written and the
// NUL always fit.
class out_buffer {
public:
  out_buffer() = default;
  ~out_buffer() {
    if (buf_) ppfree(buf_);
  }
  out_buffer(const out_buffer&) = delete;
  out_buffer& operator=(const out_buffer&) = delete;

  // Obtain the block for content of srclen bytes. False when the hook
  // refuses it.
  bool reserve(int32_t srclen) {
    buf_ = static_cast<char*>(ppmalloc(decoded_size(srclen)));
    return buf_ != nullptr;
  }

  void put(char c) { buf_[len_++] = c; }
  // Room for a UTF-8 sequence (a \u or \U escape leaves at least 7 bytes),
  // or for 8 bytes copied from 8 still unread.
  char* tail() { return buf_ + len_; }
  void advance(int n) { len_ += n; }

  // End the text with a NUL and hand the block over with its length.
  decoded finish() {
    buf_[len_] = 0;
    char* p = buf_;
    buf_ = nullptr;
    return {p, len_, decode_error::none};
  }

private:
  char* buf_ = nullptr;
  int32_t len_ = 0; // bytes written, at most the bytes of content read
};

// Value of a hex digit (either case), or -1.
constexpr int hex_value(char c) {
  if ('0' <= c && c <= '9') return c - '0';
  if ('A' <= c && c <= 'F') return c - 'A' + 10;
  if ('a' <= c && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What a one-letter escape writes, or -1 for a letter that is no escape
// (x, u and U are read separately).
constexpr int simple_escape(char c) {
  switch (c) {
  case 'b': return '\b';
  case 't': return '\t';
  case 'n': return '\n';
  case 'f': return '\f';
  case 'r': return '\r';
  case 'e': return 0x1B;
  case '"': return '"';
  case '\\': return '\\';
  default: return -1;
  }
}

// Bytes that a decoder copies as they stand, by content: bit 1 basic
// one-line, 2 basic multi-line, 4 literal one-line, 8 literal multi-line.
struct as_is_table {
  uint8_t in[256];
  constexpr as_is_table() : in() {
    for (int c = 0; c < 256; c++) {
      auto b = static_cast<unsigned char>(c);
      if (!is_refused_control(b, 0)) in[c] |= 1 | 4;
      if (!is_refused_control(b, 1)) in[c] |= 2 | 8;
    }
    in[static_cast<unsigned char>('\\')] &= 4 | 8;
  }
};
constexpr as_is_table as_is;

constexpr int as_is_mask(bool literal, int multiline) {
  return (literal ? 4 : 1) << (multiline ? 1 : 0);
}

// Whether none of the 8 bytes of w is below 0x20 or 0x7F, nor, in basic
// content, a backslash: then every content copies them as they stand. (A
// byte below 0x20, such as a tab, sends the word byte by byte.)
bool plain_word(uint64_t w, bool basic) {
  uint64_t backslash = basic ? scan::bytes_equal_to(w, '\\') : 0;
  return (scan::bytes_below(w, 0x20) | scan::bytes_equal_to(w, 0x7F) | backslash) == 0;
}

// Copy the bytes from p that the content of mask copies as they stand, 8 at
// a time while 8 remain and none of them needs a look; the first byte not
// copied (end, or one to decode or refuse). The last bytes, fewer than 8,
// go as the last word of the content when it is plain and this call copied
// all of it: its first bytes are then written again, as they were.
[[gnu::always_inline]] inline const char*
copy_bytes_as_they_stand(const char* p, const char* end, int mask, out_buffer& out) {
  const bool basic = mask & (1 | 2);
  const char* const from = p;
  // Written through a local pointer: a byte stored through the buffer's own
  // fields could be one of them, for all the compiler knows.
  char* const start = out.tail();
  char* dst = start;
  for (;;) {
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if (!plain_word(w, basic)) break;
      std::memcpy(dst, &w, sizeof w);
      dst += 8;
      p += 8;
    }
    if (p < end && end - p < 8 && end - from >= 8) {
      uint64_t w;
      std::memcpy(&w, end - 8, sizeof w);
      if (plain_word(w, basic)) {
        std::memcpy(dst + (end - p) - 8, &w, sizeof w);
        dst += end - p;
        p = end;
        break;
      }
    }
    // One byte at a time through the word that needed a look, or the last
    // bytes, then back to words.
    const char* stop = end - p > 8 ? p + 8 : end;
    while (p < stop && (as_is.in[static_cast<unsigned char>(*p)] & mask))
      *dst++ = *p++;
    if (p != stop || p == end) break;
  }
  out.advance(static_cast<int>(dst - start));
  return p;
}

bool is_blank_or_cr(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// A refusal of the content, with its message written into the caller's
// buffer (cut to its size; nothing when there is no buffer).
__attribute__((format(printf, 3, 4))) decoded refuse(char* errbuf, int errbufsz,
                                                     const char* fmt, ...) {
  if (errbuf && errbufsz > 0) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(errbuf, static_cast<size_t>(errbufsz), fmt, ap);
    va_end(ap);
  }
  return {nullptr, 0, decode_error::bad_content};
}

decoded out_of_memory(char* errbuf, int errbufsz) {
  decoded d = refuse(errbuf, errbufsz, "out of memory");
  d.error = decode_error::out_of_memory;
  return d;
}

} // namespace

// content -> { byte | escape | line-ending-backslash }
// escape  -> '\' ( b | t | n | f | r | e | '"' | '\' | x HEX{2} | u HEX{4}
//                 | U HEX{8} )
// line-ending-backslash -> '\' { ' ' | TAB | CR } LF { ' ' | TAB | CR | LF }
//                          (multi-line content only)
decoded norm_basic_str(const char* src, int32_t srclen, int multiline, char* errbuf,
                       int errbufsz) {
  const char* p = src;
  const char* end = src + (srclen > 0 ? srclen : 0); // a negative length reads nothing
  out_buffer out;
  if (!out.reserve(static_cast<int32_t>(end - p))) return out_of_memory(errbuf, errbufsz);
  const int mask = as_is_mask(false, multiline);
  while (p < end) {
    p = copy_bytes_as_they_stand(p, end, mask, out);
    if (p == end) break;
    unsigned char ch = static_cast<unsigned char>(*p);
    if (ch != '\\') return refuse(errbuf, errbufsz, "invalid char U+%04x", ch);

    if (p + 1 == end) return refuse(errbuf, errbufsz, "last backslash is invalid");

    if (multiline) {
      const char* q = p + 1;
      while (q < end && is_blank_or_cr(*q))
        q++;
      if (q < end && *q == '\n') {
        while (q < end && (is_blank_or_cr(*q) || *q == '\n'))
          q++;
        p = q;
        continue;
      }
    }

    char letter = p[1];
    p += 2;
    int simple = simple_escape(letter);
    if (simple >= 0) {
      out.put(static_cast<char>(simple));
      continue;
    }
    if (letter != 'x' && letter != 'u' && letter != 'U')
      return refuse(errbuf, errbufsz, "illegal escape char \\%c", letter);

    // \xHH names a code point below 0x100, written as UTF-8 like the others.
    int ndigits = letter == 'x' ? 2 : letter == 'u' ? 4 : 8;
    int64_t code = 0;
    for (int i = 0; i < ndigits; i++, p++) {
      if (p == end)
        return refuse(errbuf, errbufsz, "\\%c expects %d hex chars", letter, ndigits);
      int v = hex_value(*p);
      if (v < 0) {
        if (letter == 'x') return refuse(errbuf, errbufsz, "invalid hex chars for \\x");
        return refuse(errbuf, errbufsz, "invalid hex chars for \\u or \\U");
      }
      code = code * 16 + v;
    }
    int n = toml_ucs_to_utf8(code, out.tail());
    if (n < 0) return refuse(errbuf, errbufsz, "illegal ucs code in \\u or \\U");
    out.advance(n);
  }
  return out.finish();
}

// content -> { byte }, every byte copied as it stands
decoded norm_lit_str(const char* src, int32_t srclen, int multiline, char* errbuf,
                     int errbufsz) {
  const char* p = src;
  const char* end = src + (srclen > 0 ? srclen : 0);
  out_buffer out;
  if (!out.reserve(static_cast<int32_t>(end - p))) return out_of_memory(errbuf, errbufsz);
  const int mask = as_is_mask(true, multiline);
  p = copy_bytes_as_they_stand(p, end, mask, out);
  if (p < end)
    return refuse(errbuf, errbufsz, "invalid char U+%04x",
                  static_cast<unsigned char>(*p));
  return out.finish();
}

decoded decode_raw_string(const char* s) {
  constexpr decoded refused = {nullptr, 0, decode_error::bad_content};
  if (!s) return refused;
  char q = s[0];
  if (q != '"' && q != '\'') return refused;
  size_t n = std::strlen(s);
  if (n > static_cast<size_t>(INT32_MAX)) return refused;

  const char* begin;
  const char* end;
  int multiline;
  if (s[1] == q && s[2] == q) {
    if (n < 6) return refused;
    if (s[n - 3] != q || s[n - 2] != q || s[n - 1] != q) return refused;
    begin = s + 3;
    end = s + n - 3;
    // The line break right after the opening delimiter is not content. It
    // cannot be part of the closing delimiter, so begin stays <= end.
    if (begin[0] == '\n')
      begin += 1;
    else if (begin[0] == '\r' && begin[1] == '\n')
      begin += 2;
    multiline = 1;
  } else {
    if (n < 2) return refused;
    if (s[n - 1] != q) return refused;
    begin = s + 1;
    end = s + n - 1;
    multiline = 0;
  }

  int32_t n_content = static_cast<int32_t>(end - begin);
  return q == '"' ? norm_basic_str(begin, n_content, multiline, nullptr, 0)
                  : norm_lit_str(begin, n_content, multiline, nullptr, 0);
}

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

int toml_rtos(const char* s, char** ret) {
  return toml_rtos_len(s, ret, nullptr);
}

int toml_rtos_len(const char* s, char** ret, int* len) {
  if (len) *len = 0;
  if (!ret) return -1;
  *ret = nullptr;
  decoded d = decode_raw_string(s);
  if (!d.text) return -1;
  *ret = d.text;
  if (len) *len = d.len;
  return 0;
}

int toml_ucs_to_utf8(int64_t code, char buf[6]) {
  // Surrogates are no scalar values; everything else up to 31 bits encodes.
  if (code < 0 || code > 0x7FFFFFFF || (0xD800 <= code && code <= 0xDFFF)) return -1;
  if (code <= 0x7F) {
    buf[0] = static_cast<char>(code);
    return 1;
  }
  // Bytes of the sequence, and the lead byte's marker bits, by length.
  struct form {
    int64_t max;
    unsigned char lead;
  };
  constexpr form forms[] = {
      {0x7FF, 0xC0},     {0xFFFF, 0xE0},     {0x1FFFFF, 0xF0},
      {0x3FFFFFF, 0xF8}, {0x7FFFFFFF, 0xFC},
  };
  int n = 2;
  for (const form& f : forms) {
    if (code <= f.max) {
      int shift = 6 * (n - 1);
      buf[0] = static_cast<char>(f.lead | (code >> shift));
      for (int i = 1; i < n; i++) {
        shift -= 6;
        buf[i] = static_cast<char>(0x80 | ((code >> shift) & 0x3F));
      }
      return n;
    }
    n++;
  }
  return -1; // not reached: the last form ends at 0x7FFFFFFF
}

int toml_utf8_to_ucs(const char* orig, int len, int64_t* ret) {
  if (!orig || len <= 0) return -1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(orig);
  unsigned char c = p[0];
  int n;
  int64_t code;
  if (c <= 0x7F) {
    n = 1;
    code = c;
  } else if (c < 0xC0) {
    return -1; // a continuation byte cannot start a sequence
  } else if (c <= 0xDF) {
    n = 2;
    code = c & 0x1F;
  } else if (c <= 0xEF) {
    n = 3;
    code = c & 0x0F;
  } else if (c <= 0xF7) {
    n = 4;
    code = c & 0x07;
  } else if (c <= 0xFB) {
    n = 5;
    code = c & 0x03;
  } else if (c <= 0xFD) {
    n = 6;
    code = c & 0x01;
  } else {
    return -1; // 0xFE and 0xFF start nothing
  }
  if (len < n) return -1;
  for (int i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (ret) *ret = code;
  return n;
}

} // extern "C"
